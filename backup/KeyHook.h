#pragma once
// The wizard's keyboard interrupt handler. It sees every key event before the
// system's type-ahead buffer and only takes keys away and sets requests; the
// wizard's thread acts on the requests at its step boundaries.

#include <atomic>

#include "pc/Keyboard.h"

namespace backup {

class KeyHook : public pc::KeyHandler {
 public:
  void onKey(const pc::KeyEvent& event) override;

  // The handler every key that is not taken goes on to. Changed only while this hook
  // is not installed, or by the indivisible exchange that installs it.
  pc::KeyHandler* previousHandler = nullptr;

  // From the abort key's arming on, every F1 press is taken and latched in keyHit.
  std::atomic<bool> keyArmed{false};
  std::atomic<bool> keyHit{false};
  // Ctrl-NumLock: set when it is pressed, cleared (and the key taken) by the next
  // press.
  std::atomic<bool> paused{false};
  // Ctrl-PrtSc: a request to switch the printer echo.
  std::atomic<bool> echoSwitchRequested{false};
};

}  // namespace backup
