#pragma once
// The viewer's ways to end: after Enter (exit 0), after a failed file step (its
// report and error number), after Ctrl-Break ("^C", exit 255) and when the system
// notices a Ctrl-C (exit 255, nothing written). None of them returns.
//
// Every end goes the same way: the break latch is examined one last time (a pending
// break wins over the normal end and over a failure report), every handler taken
// over is put back, the report (if any) goes to standard output, and the program
// terminates with its exit code.

#include <cstdint>

#include "adview/FailureReport.h"
#include "adview/PollingPoint.h"
#include "pc/Machine.h"

namespace adview {

class AdScreen;
class BreakLatch;
class HandlerTakeover;

class Ending : public PollingPoint, public pc::CtrlCHandler {
 public:
  Ending(pc::Machine& machine, BreakLatch& latch, AdScreen& screen, HandlerTakeover& takeover)
      : machine_(machine), latch_(latch), screen_(screen), takeover_(takeover) {}

  // A polling point: a set latch ends the program with "^C" and exit code 255.
  void reached() override;
  // The system noticed a Ctrl-C inside one of its calls: end at once, code 255.
  void onCtrlC() override;

  [[noreturn]] void normalEnd();
  [[noreturn]] void fail(std::uint16_t errorNumber, FileStep step);

 private:
  [[noreturn]] void stopOnBreak();
  [[noreturn]] void leave(std::uint8_t exitCode, const FailureReport* report);

  pc::Machine& machine_;
  BreakLatch& latch_;
  AdScreen& screen_;
  HandlerTakeover& takeover_;
  // Set once an end is under way; later polling points and Ctrl-C do nothing.
  bool ending_ = false;
};

}  // namespace adview
