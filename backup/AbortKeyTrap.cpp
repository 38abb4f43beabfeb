/*
 * Carries a key press from the hook's flag to the handler, which runs inside pollTraps().
 */
#include "backup/AbortKeyTrap.h"

namespace backup {

void AbortKeyTrap::armAbortKey(std::function<void()> handler) {
  trapHandler_ = std::move(handler);
  trapState_ = TrapState::Armed;
  hook_.keyArmed.store(true);
}

void AbortKeyTrap::pollTraps() {
  if (hook_.keyHit.load() && hook_.keyHit.exchange(false) && trapState_ != TrapState::Off) {
    pressPending_ = true;
  }
  if (trapState_ == TrapState::Armed && pressPending_) {
    pressPending_ = false;
    // While suspended, a nested poll from the handler records a new press without starting the
    // handler again.
    trapState_ = TrapState::Suspended;
    trapHandler_();
    trapState_ = TrapState::Armed;
  }
}

}  // namespace backup
