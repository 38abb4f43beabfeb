#pragma once
// Start-up, before the wizard's first step.

#include "backup/ConsoleStatus.h"
#include "pc/Machine.h"

namespace backup {

class FatalReport;
class SystemTakeover;

// The version test: a system older than 2.10 ends the program here (version 1
// without a word, version 2.0 with the short report). Then the critical-error
// handling is taken over, the console status of the standard handles recorded
// (and noted for the ending) and Ctrl-Break checking turned off for the run.
ConsoleStatus startUp(pc::Machine& machine, SystemTakeover& takeover, FatalReport& fatal);

}  // namespace backup
