#pragma once
// The Ctrl-Break interrupt of the viewer: it only sets a flag, which the main
// sequence examines at its polling points. Safe to set from any thread or a signal
// handler (the flag is a lock-free atomic).

#include <atomic>

#include "pc/Keyboard.h"

namespace adview {

class BreakLatch : public pc::BreakHandler {
 public:
  void onBreak() override { set_.store(true); }
  // Clears the latch and says whether it was set.
  bool take() { return set_.exchange(false); }

 private:
  std::atomic<bool> set_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace adview
