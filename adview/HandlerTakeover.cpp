/*
 * Exchanges handlers and keeps each displaced one until handBack() returns it. The break handler
 * has its own flag, so an end that comes before takeBreak() gives back the system handlers alone.
 */
#include "adview/HandlerTakeover.h"

namespace adview {

void HandlerTakeover::takeSystemHandling(pc::CtrlCHandler& ctrlC,
                                         pc::CriticalErrorHandler& critical) {
  previousCtrlC_ = machine_.dos.exchangeCtrlCHandler(&ctrlC);
  previousCritical_ = machine_.dos.exchangeCriticalHandler(&critical);
  systemTaken_ = true;
}

void HandlerTakeover::takeBreak(pc::BreakHandler& onBreak) {
  previousBreak_ = machine_.keyboard.exchangeBreakHandler(&onBreak);
  breakTaken_ = true;
}

void HandlerTakeover::handBack() {
  if (breakTaken_) {
    // Cleared first, so the destructor's call after a planned end does nothing.
    breakTaken_ = false;
    machine_.keyboard.exchangeBreakHandler(previousBreak_);
  }
  if (systemTaken_) {
    systemTaken_ = false;
    machine_.dos.exchangeCriticalHandler(previousCritical_);
    machine_.dos.exchangeCtrlCHandler(previousCtrlC_);
  }
}

}  // namespace adview
