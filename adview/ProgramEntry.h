#pragma once
// adview as a process runs it: --help and --version, then the viewer on the host's
// terminal. The executable's main and the launcher, which runs the program in its
// own process, both call it.

namespace adview {

// argv[0] names the program; returns the exit status.
int runProgram(int argc, char** argv);

}  // namespace adview
