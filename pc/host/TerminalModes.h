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

  void enterRaw();
  // The sysop's settings, once pending output has been sent; pending input stays.
  void restore();
  const termios& saved() const { return saved_; }

 private:
  int fd_;
  termios saved_{};
  bool raw_ = false;
};

}  // namespace pc::host
