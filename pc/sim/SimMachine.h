#pragma once
// The simulated PC: all parts together, for in-process tests of a program.

#include "pc/Machine.h"
#include "pc/sim/EventLog.h"
#include "pc/sim/SimClock.h"
#include "pc/sim/SimDisplay.h"
#include "pc/sim/SimDos.h"
#include "pc/sim/SimKeyboard.h"
#include "pc/sim/SimPrinter.h"

namespace pc::sim {

class SimMachine {
 public:
  explicit SimMachine(int columns = 80, int rows = 25)
      : display(log, columns, rows),
        keyboard(log),
        dos(log, display, keyboard),
        clock(keyboard),
        printer(dos) {}
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Runs the program and returns its exit code.
  int run(const Program& program) { return runProgram(machine, program); }

  EventLog log;
  SimDisplay display;
  SimKeyboard keyboard;
  SimDos dos;
  SimClock clock;
  SimPrinter printer;
  Machine machine{display, keyboard, dos, clock, printer};
};

}  // namespace pc::sim
