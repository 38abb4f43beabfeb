#pragma once
// The viewer's state for one run and its steps, in the order run() takes them.
// Construction is the start-up step: all state zeroed, the system's Ctrl-C and
// critical-error handling taken over. Steps that fail or meet a pending break end
// the program and do not return.

#include "adview/AdFile.h"
#include "adview/AdLines.h"
#include "adview/AdScreen.h"
#include "adview/BreakLatch.h"
#include "adview/CriticalErrorNote.h"
#include "adview/Ending.h"
#include "adview/HandlerTakeover.h"
#include "adview/LineInput.h"
#include "pc/Machine.h"

namespace adview {

class AdViewer {
 public:
  explicit AdViewer(pc::Machine& machine);
  AdViewer(const AdViewer&) = delete;
  AdViewer& operator=(const AdViewer&) = delete;

  // The steps up to the lines held, in run()'s order: setUpConsole, useBrightWhite,
  // clearScreen, forgetLines, openAdFile, loadLines, closeAdFile. The program, its
  // tests and its fuzz target all load through it.
  void setUpAndLoad();

  // Keeps a colour text mode (0-3) or the monochrome one (7), else switches to
  // mode 3; from then on Ctrl-Break only sets the latch.
  void setUpConsole();
  void useBrightWhite();
  void clearScreen();
  void forgetLines();
  void openAdFile();
  void loadLines();
  void closeAdFile();
  // Each line and its line end, then a 200 ms pause (the last line's too).
  void showLines();
  void showPrompt();
  void awaitEnter();
  [[noreturn]] void end();

  const AdLines& lines() const { return lines_; }

  static constexpr pc::Attribute brightWhite = 0x0F;

 private:
  pc::Machine& machine_;
  AdLines lines_;
  BreakLatch breakLatch_;
  CriticalErrorNote critical_;
  HandlerTakeover takeover_;
  // screen_ and ending_ refer to each other; screen_ only uses ending_ once both exist.
  AdScreen screen_;
  Ending ending_;
  AdFile file_;
  LineInput input_;
};

}  // namespace adview
