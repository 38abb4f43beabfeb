/*
 * Filters key presses by setting flags without waiting; releases always go on to the previous
 * handler.
 */
#include "backup/KeyHook.h"

#include "pc/Keys.h"

namespace backup {

void KeyHook::onKey(const pc::KeyEvent& event) {
  bool ctrl = (event.modifiers & pc::modifier::ctrl) != 0;
  if (!event.release) {
    // Tested before the pause, so an armed F1 is latched and leaves a pause standing.
    if (event.scan == pc::scancode::f1 && !event.extended && keyArmed.load()) {
      keyHit.store(true);
      return;
    }
    if (paused.load()) {  // the key that ends a pause is taken as well
      paused.store(false);
      return;
    }
    if (event.scan == pc::scancode::numLock && !event.extended && ctrl) {
      paused.store(true);
      return;
    }
    // No return here: this key is also passed on.
    if (event.scan == pc::scancode::printScreen && event.extended && ctrl) {
      echoSwitchRequested.store(true);
    }
  }
  if (previousHandler != nullptr) previousHandler->onKey(event);
}

}  // namespace backup
