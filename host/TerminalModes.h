#pragma once
// The terminal's settings: the sysop's, saved when taken over and put back on every
// end, and the raw mode the programs run in.

#include <termios.h>

namespace pc::host {

// The sysop's settings with no line editing, echo, signals from keys (Ctrl-C comes
// in as byte 3), flow control, CR translation or output processing, and reads that
// never wait.
termios rawModeFrom(const termios& sysop);

class TerminalModes {
 public:
  // Saves the settings of fd. Throws std::system_error when fd is not a terminal.
  explicit TerminalModes(int fd);
  // Puts the saved settings back.
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Raw mode. In a background process group this waits, stopped by SIGTTOU, until
  // the shell brings the program to the foreground.
  void enterRaw();
  // Raw mode again if it was in force (after the process was stopped and continued).
  void reapply();
  // The sysop's settings, once pending output has been sent; pending input stays.
  // Never stopped by SIGTTOU, so it completes in a background process group too.
  void restore();
  bool raw() const { return raw_; }
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  termios saved_{};
  bool raw_ = false;
};

}  // namespace pc::host
