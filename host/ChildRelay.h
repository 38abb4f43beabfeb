#pragma once
// The relay between the real terminal and a child on the program's own terminal,
// for as long as the child lives: what the sysop types goes to the child's terminal
// as it comes; what the child writes goes into the screen model and from there onto
// the real terminal through the display. The program owns the screen, so a stop and
// continue or a resize repaints it whole, the child's lines included.

#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>
#include <vector>

#include "host/ChildPty.h"
#include "host/RunLog.h"
#include "host/ScreenModel.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"

namespace pc::host {

class ChildRelay {
 public:
  struct Parts {
    int terminal;  // the real terminal, raw and non-blocking
    int signals;   // the signal pipe (SignalGuard::signalFd)
    TerminalDisplay& display;
    TerminalModes& modes;
    ScreenModel& model;
    ChildPty& pty;
    RunLog* log = nullptr;  // records the child's output as text, when not null
  };
  // sysop: the settings whose interrupt character is Ctrl-Break. reportOwed: a
  // cursor report asked for earlier may still come in; it is taken out of the keys.
  ChildRelay(Parts parts, pid_t child, const termios& sysop, bool reportOwed);
  ~ChildRelay();
  ChildRelay(const ChildRelay&) = delete;
  ChildRelay& operator=(const ChildRelay&) = delete;

  // Relays until the child has ended and everything it wrote is on the screen;
  // returns its wait status.
  int run();

  // Whether Ctrl-Break came while the child ran: the interrupt key, or SIGINT.
  bool breakSeen() const { return breakSeen_; }
  // Keys typed that the child's terminal had no room for yet.
  const std::string& unsent() const { return toChild_; }
  // Whether any key went to the child's terminal (else none can be left in it).
  bool keysSent() const { return keysSent_; }
  // Whether the owed cursor report came (and was dropped).
  bool reportArrived() const { return reportArrived_; }

 private:
  // Whether the child has ended, waiting for it unless options holds WNOHANG.
  bool reap(int options = WNOHANG);
  void readOutput();
  void render();
  void replay(const ScreenModel::Scroll& scroll);
  void drawRow(int row, const std::vector<Cell>& cells);
  void readKeys(bool readable);
  void writeKeys();
  void readSignals();
  void interruptChild();
  void hangUp();

  Parts parts_;
  pid_t child_;
  int pidFd_ = -1;
  const termios& sysop_;
  bool reportOwed_;
  bool reportArrived_ = false;
  bool breakSeen_ = false;
  bool hungUp_ = false;
  bool ended_ = false;
  bool keysSent_ = false;
  bool drawn_ = false;  // whether the child's output has been drawn
  int status_ = 0;
  std::string toChild_;
};

}  // namespace pc::host
