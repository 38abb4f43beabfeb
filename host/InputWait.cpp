#include "host/InputWait.h"

#include <sys/ioctl.h>

#include "host/SignalGuard.h"

namespace pc::host {

namespace {

// Whether the terminal holds the display's whole screen now (false when its size is
// unknown).
bool terminalHoldsScreen(int terminal, const Display& display) {
  winsize size{};
  if (terminal < 0 || ::ioctl(terminal, TIOCGWINSZ, &size) != 0) return false;
  return size.ws_col >= display.columns() && size.ws_row >= display.rows();
}

}  // namespace

bool repaintIfDisturbed(TerminalDisplay& display, TerminalModes* modes, int terminal) {
  bool continued = takeContinued();
  // A terminal too small for the screen is drawn on at its next resize.
  bool resized = takeResized() && terminalHoldsScreen(terminal, display);
  if (!continued && !resized) return false;
  // Stopped, the terminal went back to the sysop's settings and the shell wrote on
  // it; the display's shadow still holds what the screen showed.
  if (continued && modes != nullptr) modes->reapply();
  display.redraw();
  return true;
}

void InputWait::resumeIfContinued() {
  repaintIfDisturbed(display_, modes_, terminal_);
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
