#pragma once
// The terminal of a stand-in program kept quiet: it neither echoes keys nor collects
// them into lines, so that a key the program does not read stays in the input queue
// unseen, as in a PC's type-ahead, and one it reads shows only when the program's
// own line input echoes it. The interrupt key still ends the program through the
// terminal (ISIG is kept as found).

#include <termios.h>

namespace hostio {

// The settings given with ECHO and ICANON off and reads that wait for one byte.
termios quietModeFrom(const termios& settings);

class QuietTerminal {
 public:
  // When fd is a terminal: saves its settings; takes over SIGINT, SIGTERM, SIGHUP,
  // SIGQUIT and SIGABRT (those found ignored stay ignored), each of which then puts
  // the settings found back and ends the process by the same signal; and makes the
  // terminal quiet. Input already typed stays. Otherwise does nothing.
  // Pre: no other QuietTerminal exists.
  explicit QuietTerminal(int fd);
  // Puts the settings found and the signal dispositions back.
  ~QuietTerminal();
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  // Whether the terminal is quiet: the program echoes what it reads.
  bool quiet() const { return quiet_; }

 private:
  bool quiet_ = false;
};

}  // namespace hostio
