#include "backup/KeyHook.h"

namespace backup {
namespace {

constexpr std::uint8_t scanF1 = 0x3B;
constexpr std::uint8_t scanNumLock = 0x45;
constexpr std::uint8_t scanPrintScreen = 0x37;

}  // namespace

void KeyHook::onKey(const pc::KeyEvent& event) {
  bool ctrl = (event.modifiers & pc::modifier::ctrl) != 0;
  if (!event.release) {
    if (event.scan == scanF1 && !event.extended && keyArmed.load()) {
      keyHit.store(true);
      return;
    }
    if (paused.load()) {  // the key that ends a pause is taken as well
      paused.store(false);
      return;
    }
    if (event.scan == scanNumLock && !event.extended && ctrl) {
      paused.store(true);
      return;
    }
    if (event.scan == scanPrintScreen && event.extended && ctrl) {
      echoSwitchRequested.store(true);
    }
  }
  if (previousHandler != nullptr) previousHandler->onKey(event);
}

}  // namespace backup
