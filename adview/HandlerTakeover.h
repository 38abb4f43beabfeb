#pragma once
// Owns the system handlers the viewer takes over (Ctrl-C, critical error,
// Ctrl-Break) and puts back each one as it was found: through handBack() on every
// planned exit, and through the destructor on any other way out.

#include "pc/Machine.h"

namespace adview {

class HandlerTakeover {
 public:
  explicit HandlerTakeover(pc::Machine& machine) : machine_(machine) {}
  HandlerTakeover(const HandlerTakeover&) = delete;
  HandlerTakeover& operator=(const HandlerTakeover&) = delete;
  ~HandlerTakeover() { handBack(); }

  // The handlers must outlive this object, or handBack() must have run first.
  void takeSystemHandling(pc::CtrlCHandler& ctrlC, pc::CriticalErrorHandler& critical);
  void takeBreak(pc::BreakHandler& onBreak);
  // Idempotent; puts back in the reverse order of taking.
  void handBack();

 private:
  pc::Machine& machine_;
  bool systemTaken_ = false;
  bool breakTaken_ = false;
  pc::CtrlCHandler* previousCtrlC_ = nullptr;
  pc::CriticalErrorHandler* previousCritical_ = nullptr;
  pc::BreakHandler* previousBreak_ = nullptr;
};

}  // namespace adview
