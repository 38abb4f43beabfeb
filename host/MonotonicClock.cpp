/*
 * Reads CLOCK_MONOTONIC and joins its seconds and nanoseconds into one nanosecond count.
 */
#include "host/MonotonicClock.h"

#include <time.h>

namespace pc::host {

std::chrono::nanoseconds monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace pc::host
