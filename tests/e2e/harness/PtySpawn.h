#pragma once
// Starting a program in a new pseudo-terminal.

#include <sys/types.h>

#include "harness/SessionOptions.h"
#include "harness/TerminalSettings.h"

namespace e2e {

struct SpawnedChild {
  pid_t pid = -1;
  int master = -1;  // the pty master, close-on-exec; owned by the caller
  TerminalSettings settingsAtStart;
};

// Opens a pty of options.rows x options.cols set up as a shell's terminal
// (TerminalSettings::shellDefault) and starts the program in it: the child is a
// session leader with the pty as its controlling terminal and standard handles
// (except where options name files), default signal dispositions, an empty signal
// mask and no other inherited descriptors. Returns once the program has been
// executed; throws std::system_error when it cannot be (no such program, bad working
// directory, unreadable input file, ...).
SpawnedChild spawnInPty(const SessionOptions& options);

}  // namespace e2e
