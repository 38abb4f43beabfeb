#pragma once
// The terminfo library's own answers, as references for what the display sends:
// kept apart in one file, since its header defines a macro for every capability.

#include <termios.h>

#include <string>

namespace pc::host::terminfo {

// The capability string with its parameters filled in by tiparm.
std::string filledIn(const std::string& capability, int first = 0, int second = 0);

// The string capability name of terminal term with its parameters filled in and
// padded by tputs at the line speed speed; empty when the terminal lacks it.
std::string throughTputs(const char* term, const char* name, speed_t speed, int first = 0,
                         int second = 0);

}  // namespace pc::host::terminfo
