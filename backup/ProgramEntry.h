#pragma once
// KVBACK10 as a process runs it: --help and --version, the floppy drives locked for
// the run, and the wizard on the host's terminal. The executable's main and the
// launcher, which runs the program in its own process, both call it.

namespace backup {

// argv[0] names the program; returns the exit status.
int runProgram(int argc, char** argv);

}  // namespace backup
