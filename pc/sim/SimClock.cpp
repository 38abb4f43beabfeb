/*
 * Jumps simulated time forward to each deadline, then lets the keyboard catch up; a past deadline
 * still counts as a wait.
 */
#include "pc/sim/SimClock.h"

#include "pc/sim/SimKeyboard.h"

namespace pc::sim {

std::uint32_t SimClock::ticks() {
  // 1193182 / 65536 ticks a second.
  return static_cast<std::uint32_t>(now_.count() / 1000 * 1193182 / 65536 / 1000000);
}

void SimClock::waitUntil(std::chrono::nanoseconds deadline) {
  ++waits_;
  if (deadline > now_) {
    waited_ += deadline - now_;
    now_ = deadline;
  }
  keyboard_.advanceTo(now_);
}

}  // namespace pc::sim
