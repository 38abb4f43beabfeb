#pragma once
// The host's monotonic clock: what the BIOS timer, key timeouts and waits count on.
// Never goes back and does not follow changes of the wall-clock time.

#include <chrono>

namespace pc::host {

std::chrono::nanoseconds monotonicNow();

}  // namespace pc::host
