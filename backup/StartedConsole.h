#pragma once
// The wizard's foundation, built in the order start-up needs: the take-over owner
// and the report first, then the start-up step, then the Console over the console
// status it recorded, attached to both so that every end hands its screen and key
// hook back. A system too old ends the program inside the constructor.

#include "backup/Console.h"
#include "backup/ConsoleStatus.h"
#include "backup/FatalReport.h"
#include "backup/StartUp.h"
#include "backup/SystemTakeover.h"

namespace backup {

struct StartedConsole {
  explicit StartedConsole(pc::Machine& machine)
      : takeover(machine),
        fatal(machine, takeover),
        status(startUp(machine, takeover, fatal)),
        console(machine, fatal, status) {
    takeover.attach(console);
    fatal.attach(console);
  }
  // Every planned end has handed everything back already; any other way out (an
  // exception through the wizard) does it here, while the Console still exists.
  ~StartedConsole() { takeover.handBack(); }
  StartedConsole(const StartedConsole&) = delete;
  StartedConsole& operator=(const StartedConsole&) = delete;

  SystemTakeover takeover;
  FatalReport fatal;
  const ConsoleStatus status;
  Console console;
};

}  // namespace backup
