#pragma once
// What the Console holds of the system, as SystemTakeover hands it back: the
// screen (video mode and cursor shape) and the keyboard hook.

namespace backup {

class HeldConsole {
 public:
  virtual ~HeldConsole() = default;

  // The starting video mode back if it was changed, and the hardware cursor in its
  // starting shape where it stands.
  virtual void giveScreenBack() = 0;
  virtual void removeKeyHook() = 0;
};

}  // namespace backup
