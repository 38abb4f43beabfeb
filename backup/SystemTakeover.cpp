/*
 * Saves each system setting as it is replaced and flags it as taken, so that handBack() restores
 * just what was taken, even if start-up ended halfway.
 */
#include "backup/SystemTakeover.h"

#include <utility>

namespace backup {

void SystemTakeover::takeCriticalHandling(pc::CriticalErrorHandler& handler) {
  systemCritical_ = machine_.dos.exchangeCriticalHandler(&handler);
  criticalTaken_ = true;
}

void SystemTakeover::takeBreakChecking() {
  retakeBreakChecking();
  breakTaken_ = true;
}

void SystemTakeover::lendBreakChecking() {
  machine_.dos.setBreakChecking(sysopBreakChecking_);
}

void SystemTakeover::retakeBreakChecking() {
  // Must be read before the next line turns checking off, or the saved setting would be false.
  sysopBreakChecking_ = machine_.dos.breakChecking();
  machine_.dos.setBreakChecking(false);
}

void SystemTakeover::handBack() {
  if (console_ != nullptr) {
    // Cleared before the calls, so a handBack() reached from within them does not repeat this
    // part.
    HeldConsole* console = std::exchange(console_, nullptr);
    console->giveScreenBack();
    console->removeKeyHook();
  }
  if (breakTaken_) {
    breakTaken_ = false;
    machine_.dos.setBreakChecking(sysopBreakChecking_);
  }
  if (criticalTaken_) {
    criticalTaken_ = false;
    machine_.dos.exchangeCriticalHandler(systemCritical_);
  }
}

}  // namespace backup
