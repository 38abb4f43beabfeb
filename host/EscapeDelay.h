#pragma once
// How long a lone ESC waits for the rest of a sequence: the ESCDELAY environment
// variable in milliseconds, as curses programs read it.

#include <chrono>

namespace pc::host {

// value: ESCDELAY's text, or null when unset. Decimal digits from 0 to 10000 are the
// delay; anything else gives fallback.
std::chrono::milliseconds escapeDelayFrom(const char* value, std::chrono::milliseconds fallback);

}  // namespace pc::host
