/*
 * Converts monotonic time to timer ticks and sleeps through the input wait.
 */
#include "host/HostClock.h"

namespace pc::host {

std::uint32_t ticksIn(std::chrono::nanoseconds elapsed) {
  constexpr std::uint64_t timerHz = 1193182;  // the timer's input clock; a tick is 65536 counts
  constexpr std::uint64_t nanosPerSecond = 1'000'000'000;
  auto ns = static_cast<std::uint64_t>(elapsed.count());
  // Seconds and remainder are scaled apart, as ns * timerHz would overflow 64 bits after about 4.3
  // hours; 1.5 s gives 1193182 + 596591 counts, 27 ticks.
  std::uint64_t counts =
      ns / nanosPerSecond * timerHz + ns % nanosPerSecond * timerHz / nanosPerSecond;
  return static_cast<std::uint32_t>(counts / 65536);
}

void HostClock::waitUntil(std::chrono::nanoseconds deadline) {
  while (monotonicNow() < deadline) wait_.until(deadline);
  // Runs even when the deadline has already passed.
  wait_.deliver();
}

}  // namespace pc::host
