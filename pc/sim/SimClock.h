#pragma once
// Simulated time: it moves only when the program waits, and timed key events are
// delivered as it passes them.

#include "pc/Clock.h"

namespace pc::sim {

class SimKeyboard;

class SimClock : public Clock {
 public:
  explicit SimClock(SimKeyboard& keyboard) : keyboard_(keyboard) {}
  std::uint32_t ticks() override;
  std::chrono::nanoseconds now() override { return now_; }
  void waitUntil(std::chrono::nanoseconds deadline) override;

  std::chrono::nanoseconds waited() const { return waited_; }
  int waits() const { return waits_; }

 private:
  SimKeyboard& keyboard_;
  std::chrono::nanoseconds now_{0};
  std::chrono::nanoseconds waited_{0};
  int waits_ = 0;
};

}  // namespace pc::sim
