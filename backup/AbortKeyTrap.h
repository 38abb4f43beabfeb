#pragma once
// The abort key: the F1 latch that the keyboard hook sets, taken and acted upon at
// the wizard's polling points.

#include <functional>

#include "backup/KeyHook.h"

namespace backup {

enum class TrapState { Off, Armed, Suspended };

class AbortKeyTrap {
 public:
  explicit AbortKeyTrap(KeyHook& hook) : hook_(hook) {}

  // From now on F1 is taken by the hook and runs handler at the next polling point.
  void armAbortKey(std::function<void()> handler);
  // A polling point: runs the handler for a press taken since the last one. A press
  // taken while the handler runs waits for the first polling point after it.
  void pollTraps();

 private:
  KeyHook& hook_;
  std::function<void()> trapHandler_;
  TrapState trapState_ = TrapState::Off;
  bool pressPending_ = false;
};

}  // namespace backup
