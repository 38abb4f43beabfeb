/*
 * Carries out the viewer's steps on the parts it owns. The file is loaded into the line table and
 * closed before the first line is shown, so a file error ends the program with no ad text on the
 * screen.
 */
#include "adview/AdViewer.h"

#include <chrono>

namespace adview {
namespace {

constexpr std::chrono::milliseconds pause{200};

bool isTextMode(int mode) {
  // Modes 4 to 6 are graphics modes, so they lead to a switch to mode 3.
  return (mode >= 0 && mode <= 3) || mode == 7;
}

}  // namespace

AdViewer::AdViewer(pc::Machine& machine)
    : machine_(machine),
      takeover_(machine),
      screen_(machine.display, ending_),
      ending_(machine, breakLatch_, screen_, takeover_),
      file_(machine.dos, critical_, ending_),
      input_(machine.keyboard, screen_, ending_) {
  // Done in the body, when ending_ and critical_ are both constructed, since the system may call
  // them from here on.
  takeover_.takeSystemHandling(ending_, critical_);
}

void AdViewer::setUpAndLoad() {
  setUpConsole();
  // The attribute must be set before the clear, which fills the cells with it.
  useBrightWhite();
  clearScreen();
  forgetLines();
  openAdFile();
  loadLines();
  closeAdFile();
}

void AdViewer::setUpConsole() {
  if (!isTextMode(machine_.display.mode())) machine_.display.setMode(3);
  takeover_.takeBreak(breakLatch_);
}

void AdViewer::useBrightWhite() {
  screen_.setAttribute(brightWhite);
}

void AdViewer::clearScreen() {
  screen_.clear();
}

void AdViewer::forgetLines() {
  lines_.forgetAll();
}

void AdViewer::openAdFile() {
  file_.open();
}

void AdViewer::loadLines() {
  // Tested before each read because readLine() needs a byte to start from; an empty file leaves
  // the table empty.
  while (!file_.atEndOfText()) {
    file_.readLine(lines_.nextEntry());
    lines_.keepNext();
  }
}

void AdViewer::closeAdFile() {
  file_.close();
}

void AdViewer::showLines() {
  for (int i = 0; i < lines_.count(); ++i) {
    screen_.writeLine(lines_[i].text());
    // Flushed before the wait, so that output is not held back through the pause.
    screen_.flush();
    machine_.clock.waitUntil(machine_.clock.now() + pause);
  }
}

void AdViewer::showPrompt() {
  screen_.writeLine("Press [ENTER]");
}

void AdViewer::awaitEnter() {
  input_.read();
}

void AdViewer::end() {
  ending_.normalEnd();
}

}  // namespace adview
