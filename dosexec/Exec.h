#pragma once
// Starting a child program from a DOS path, the way DOS's load-and-execute does it.

#include <cstdint>
#include <string>
#include <vector>

#include "dosexec/ChildTerminal.h"
#include "dosfs/FileIdentity.h"
#include "pc/Dos.h"

namespace dosexec {

// Resolves program (a DOS path) through the drives, checks that it can be loaded,
// lends the terminal to it, runs it in the host directory of the DOS current
// directory with the command tail's text as its one argument and a copy of the
// environment, waits for it and takes the terminal back; then reads back the drive
// session state the child may have changed. The last program found is remembered
// with the drive state it was found in and its file's identity: the same DOS path
// in the same state names the same file as long as that file is unchanged, so then
// it is neither resolved nor read again.
// Result: 0 once the child has run, or the DOS error that kept it from starting
// (8 when the system lacks the memory, otherwise 2, 3, 5 or 11). An I/O error while
// loading goes to critical (when not null) as a disk error, before the terminal is
// lent, and gives 83 when the handler returns. Once the child has run, returned (when
// not null) says how it ended.
std::uint16_t execChild(const pc::Bytes& program, const pc::Bytes& commandTail,
                        ChildTerminal& terminal, pc::CriticalErrorHandler* critical,
                        pc::ChildReturn* returned = nullptr);

// The two halves of execChild, shared with the command interpreter, which starts
// programs the same way without a terminal of its own to lend.

struct LoadCheck {
  // 0; 2 no such file; 3 a directory on its path is missing; 5 a directory, or not
  // executable; 11 not a program for this machine (neither an executable of its
  // kind nor a script whose interpreter can run); readFault with hostError (errno)
  // when reading it failed.
  std::uint16_t error = 0;
  int hostError = 0;
  dosfs::FileIdentity identity;  // of the file checked, when it exists
};
// Whether hostPath names a program the system can start.
LoadCheck checkLoadable(const std::string& hostPath);

struct ChildRun {
  std::uint16_t error = 0;  // 0 once it ran; 8 no memory to start it; 2, 3, 11, or 5
  int exitStatus = 0;       // its exit status, or 128 + the signal that ended it
  int signal = 0;           // the signal that ended it, or 0
};
// Starts hostPath with the arguments after it in hostDirectory, with this process's
// environment, and waits for it. Meanwhile SIGINT and SIGQUIT leave this process
// alone; the child gets them at their defaults, with no signal blocked. An exit
// status of 127 is what a start failing after the fork leaves: it counts as error 5.
ChildRun spawnChild(const std::string& hostPath, const std::vector<std::string>& arguments,
                    const std::string& hostDirectory);

}  // namespace dosexec
