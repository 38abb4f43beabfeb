#pragma once
// The BIOS timer and, standing in for timed busy waits, a monotonic clock.

#include <chrono>
#include <cstdint>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  // BIOS timer ticks (about 18.2 a second).
  virtual std::uint32_t ticks() = 0;
  virtual std::chrono::nanoseconds now() = 0;
  // Returns once now() >= deadline. Key events keep arriving meanwhile.
  virtual void waitUntil(std::chrono::nanoseconds deadline) = 0;
};

}  // namespace pc
