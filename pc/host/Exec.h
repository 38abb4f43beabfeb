#pragma once
// Starting a child program from a DOS path, the way DOS's load-and-execute does it.

#include <cstdint>

#include "pc/Dos.h"
#include "pc/host/ChildTerminal.h"

namespace pc::host {

// Resolves program (a DOS path) through the drives, checks that it can be loaded,
// lends the terminal to it, runs it in the host directory of the DOS current
// directory with the command tail's text as its one argument and a copy of the
// environment, waits for it and takes the terminal back; then reads back the drive
// session state the child may have changed.
// Result: 0 once the child has run, or the DOS error that kept it from starting
// (8 when the system lacks the memory, otherwise 2, 3, 5 or 11). An I/O error while
// loading goes to critical (when not null) as a disk error, before the terminal is
// lent, and gives 83 when the handler returns.
std::uint16_t execChild(const Bytes& program, const Bytes& commandTail, ChildTerminal& terminal,
                        CriticalErrorHandler* critical);

}  // namespace pc::host
