#include "adview/Ending.h"

#include <cstdlib>

#include "adview/AdScreen.h"
#include "adview/BreakLatch.h"
#include "adview/HandlerTakeover.h"

namespace adview {

void Ending::reached() {
  if (ending_) return;
  // A Ctrl-Break typed before this point has been latched by now, as its interrupt
  // would have latched it the moment it was typed.
  machine_.keyboard.deliverArrived();
  if (!latch_.take()) return;
  stopOnBreak();
}

void Ending::onCtrlC() {
  if (ending_) return;
  leave(255, nullptr);
}

void Ending::normalEnd() {
  reached();
  leave(0, nullptr);
}

void Ending::fail(std::uint16_t errorNumber, FileStep step) {
  reached();
  const FailureReport report(errorNumber, step);
  leave(static_cast<std::uint8_t>(errorNumber), &report);
}

void Ending::stopOnBreak() {
  ending_ = true;
  machine_.keyboard.flush();
  screen_.write("^C");
  screen_.lineEnd();
  leave(255, nullptr);
}

void Ending::leave(std::uint8_t exitCode, const FailureReport* report) {
  ending_ = true;
  takeover_.handBack();
  screen_.flush();
  if (report != nullptr) machine_.dos.writeStandardOutput(report->text());
  machine_.dos.terminate(exitCode);
  std::abort();  // the compiler cannot see that a virtual terminate never returns
}

}  // namespace adview
