#include "host/InputWait.h"

#include "host/SignalGuard.h"

namespace pc::host {

void InputWait::resumeIfContinued() {
  if (!takeContinued()) return;
  // Stopped, the terminal went back to the sysop's settings and the shell wrote on
  // it; the display's shadow still holds what the screen showed.
  if (modes_ != nullptr) modes_->reapply();
  display_.redraw();
}

bool InputWait::deliver() {
  resumeIfContinued();
  display_.flushOutput();
  return pump_.pump() > 0;
}

bool InputWait::deliverBeforeOutput() {
  resumeIfContinued();
  return pump_.pump() > 0;
}

bool InputWait::until(std::optional<std::chrono::nanoseconds> deadline) {
  resumeIfContinued();
  display_.flushOutput();
  return pump_.waitUntil(deadline);
}

bool InputWait::untilReadable(int fd) {
  resumeIfContinued();
  display_.flushOutput();
  return pump_.waitUntilReadable(fd);
}

}  // namespace pc::host
