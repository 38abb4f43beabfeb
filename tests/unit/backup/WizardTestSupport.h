#pragma once
// Shared set-up for the wizard's tests: a simulated PC and helpers to run a piece of
// the wizard on it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "backup/StartedConsole.h"
#include "pc/Keys.h"
#include "pc/sim/SimMachine.h"

namespace backup::test {

constexpr int returned = -1;  // the piece ran to its end without ending the program
// The exit status after a failure report: a failure never looks like a backup done.
constexpr int failureReportStatus = 2;

// Runs body on m with the failure report started and a Console over it, its key hook
// installed; the exit code, or `returned`.
inline int runStarted(pc::sim::SimMachine& m, const std::function<void(StartedConsole&)>& body) {
  return m.run([&](pc::Machine& machine) {
    StartedConsole started(machine);
    started.console.installKeyHook();
    body(started);
    return returned;
  });
}
inline int runWithConsole(pc::sim::SimMachine& m,
                          const std::function<void(FatalReport&, Console&)>& body) {
  return runStarted(m, [&](StartedConsole& s) { body(s.fatal, s.console); });
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Runs body with a started Console; the exit code, or `returned`.
  int run(const std::function<void(Console&)>& body) {
    return m.run([&](pc::Machine& machine) {
      started.emplace(machine);
      fatal = &started->fatal;
      console = &started->console;
      console->installKeyHook();
      body(*console);
      return returned;
    });
  }

  std::string row(int r) const { return m.display.trimmedRow(r); }
  pc::Attribute attr(int r, int c) const { return m.display.cellAt({r, c}).attribute; }

  pc::sim::SimMachine m;
  std::optional<StartedConsole> started;
  FatalReport* fatal = nullptr;
  Console* console = nullptr;
};

}  // namespace backup::test
