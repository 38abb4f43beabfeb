#pragma once
// The signal dispositions the host machine takes over, and the way out on a fatal
// signal. SIGINT stands for Ctrl-Break: its handler only writes a byte to a pipe that
// the input pump reads. SIGTERM, SIGHUP and SIGQUIT put the sysop's terminal settings
// back and show the cursor (async-signal-safe), then end the process by the signal.
// SIGTSTP hands the terminal back the same way and stops the process; SIGCONT notes
// that it went on (takeContinued) and wakes the input pump, so that the main thread
// takes the terminal back and redraws; SIGWINCH likewise notes a new size
// (takeResized). None of this is ever stopped by SIGTTOU.

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pc::host {

// Written to the terminal on every way out, in the built-in set: cancels a sequence
// cut short, resets the scroll region without moving the cursor, default colours, the
// terminal's own cursor shape, cursor shown. A terminal with a description gets the
// same from its own codes (TerminalCodes::resetSequence).
inline constexpr std::string_view terminalResetSequence =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b[0 q\x1b[?25h";
// Written after it when the program is stopped: the cursor on the bottom row and one
// line fed, so that what the shell writes while the program is stopped starts on a
// fresh row.
inline constexpr std::string_view terminalStopSequence = "\x1b[999;1H\r\n";

// Holds the given signals off for as long as it lives (on this thread).
class SignalsHeld {
 public:
  SignalsHeld(std::initializer_list<int> signals);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Whether the terminal holds the program's raw settings now, so that a signal's way
// out has the sysop's to put back. Pre: SIGTSTP is held while the settings and this
// note change together.
void markTerminalRaw(bool raw);
// The process group of the child running on the program's own terminal (0: none):
// a stop of the program stops it too and a continue continues it; a fatal signal
// hangs up its session.
void setChildGroup(pid_t group);
// True once after each SIGCONT since the last call.
bool takeContinued();
// True once after each SIGWINCH since the last call.
bool takeResized();

class SignalGuard {
 public:
  // Pre: no other SignalGuard exists. sysop is what a fatal signal puts back on
  // terminalFd, reset and stop what it writes there (held in buffers of the guard's
  // own, filled before any handler is installed; the built-in text for one too long
  // for them). Dispositions found ignored stay ignored.
  SignalGuard(int terminalFd, const termios& sysop, std::string_view reset = terminalResetSequence,
              std::string_view stop = terminalStopSequence);
  // Puts the dispositions found back.
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Readable after each SIGINT (a byte 'b'), each SIGCONT (a byte 'c') and each
  // SIGWINCH (a byte 'w'); non-blocking.
  int signalFd() const;

  // A fatal signal also removes file and then directory (the drive session's state,
  // which would otherwise outlive the process).
  void removeOnFatal(const std::string& file, const std::string& directory);
  // A fatal signal also removes file, one the run holds open and locked (a drive's
  // lock file), before it lets go of it. Up to heldFilesMax of them; false (not
  // removed) beyond that or for a path too long for the guard's buffers.
  static constexpr std::size_t heldFilesMax = 4;
  bool removeHeldOnFatal(const std::string& file);
};

}  // namespace pc::host
