/*
 * Tests the DOS version before anything is taken over, so the early endings have nothing to hand
 * back.
 */
#include "backup/StartUp.h"

#include "backup/FatalReport.h"
#include "backup/SystemTakeover.h"

namespace backup {

ConsoleStatus startUp(pc::Machine& machine, SystemTakeover& takeover, FatalReport& fatal) {
  pc::DosVersion v = machine.dos.version();
  if (v.major < 2) fatal.endProgram();
  // DOS reports 2.10 as minor 10, which passes; 2.0 has minor 0 and fails.
  if (v.major == 2 && v.minor < 10) fatal.raiseFailure(failure::requiresDos210);
  takeover.takeCriticalHandling(fatal);
  ConsoleStatus status = ConsoleStatus::of(machine.dos);
  fatal.noteConsoleStatus(status);
  takeover.takeBreakChecking();
  return status;
}

}  // namespace backup
