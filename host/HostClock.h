#pragma once
// The BIOS timer on the host's monotonic clock. Waits sleep in poll() on the
// terminal, so keys typed meanwhile are delivered as they arrive.

#include "host/InputWait.h"
#include "host/MonotonicClock.h"
#include "pc/Clock.h"

namespace pc::host {

// BIOS ticks (1193182 / 65536, about 18.2065 a second) in a span of monotonic time.
std::uint32_t ticksIn(std::chrono::nanoseconds elapsed);

class HostClock : public Clock {
 public:
  explicit HostClock(InputWait& wait) : wait_(wait) {}
  std::uint32_t ticks() override { return ticksIn(monotonicNow()); }
  std::chrono::nanoseconds now() override { return monotonicNow(); }
  // Flushes the display and sleeps until deadline, delivering keys as they come.
  void waitUntil(std::chrono::nanoseconds deadline) override;

 private:
  InputWait& wait_;
};

}  // namespace pc::host
