#pragma once
// The real machine: the controlling terminal as display and keyboard, the host's
// clock, processes and files. Owns everything it takes over (terminal settings,
// signal dispositions) and hands it back when destroyed; a fatal signal
// (SIGTERM, SIGHUP, SIGQUIT) hands the terminal back on its own way out.

#include <stdexcept>
#include <string>
#include <vector>

#include "dosexec/ChildStart.h"
#include "dosfs/DriveSession.h"
#include "host/FdSink.h"
#include "host/HostClock.h"
#include "host/HostDos.h"
#include "host/HostPrinter.h"
#include "host/HostTerminal.h"
#include "host/InputPump.h"
#include "host/InputWait.h"
#include "host/RunLog.h"
#include "host/SignalGuard.h"
#include "host/TerminalCodes.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalKeyboard.h"
#include "host/TerminalModes.h"
#include "host/TerminalProfile.h"
#include "hostio/Fd.h"
#include "pc/Machine.h"

namespace pc::host {

// There is no controlling terminal to run on.
struct NoTerminal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HostMachine {
 public:
  // Joins (or starts) the drive session, opens /dev/tty, saves its settings, takes
  // the signals over, enters raw mode and reads the cursor position. Throws
  // NoTerminal without a controlling terminal or on one that cannot place the
  // cursor (TERM=dumb), TerminalTooSmall (before anything on the terminal has
  // changed) for one below 80x24, DriveError for a faulty drive map. log (when not
  // null, outliving the machine) records each child's command line, output and end.
  // heldFiles: files the run holds locked (its drives' lock files) that a fatal
  // signal removes along with the session's state.
  explicit HostMachine(RunLog* log = nullptr, const std::vector<std::string>& heldFiles = {});
  // Flushes the display, restores colours and the terminal's cursor, then the
  // sysop's settings and the signal dispositions.
  ~HostMachine();
  HostMachine(const HostMachine&) = delete;
  HostMachine& operator=(const HostMachine&) = delete;

  Machine& machine() { return machine_; }
  TerminalDisplay& display() { return display_; }
  TerminalKeyboard& keyboard() { return keyboard_; }
  HostDos& dos() { return dos_; }
  dosfs::DriveSession& session() { return session_; }

 private:
  dosfs::DriveSession session_;
  dosexec::ChildStart childStart_{session_};  // the children's start, over session_
  hostio::Fd tty_;
  TerminalProfile profile_;
  TerminalCharset charset_;
  Geometry geometry_;
  TerminalModes modes_;
  TerminalCodes codes_;
  SignalGuard signals_;
  FdSink sink_;
  TerminalDisplay display_;
  InputPump pump_;
  // Every wait for input goes through it: display output first, then input.
  InputWait wait_;
  TerminalKeyboard keyboard_;
  HostTerminal terminal_;
  HostDos dos_;
  HostClock clock_;
  HostPrinter printer_;
  Machine machine_;
};

// For a program's main(): runs program on the host machine and returns its exit
// code, with the terminal handed back exactly as found. Without a controlling
// terminal, or on one that is too small, it says so in one line on stderr and
// returns 1. When KVDOS_LOG names a file, the run is recorded there (RunLog); a file
// that cannot be opened is refused the same way before the terminal is touched, and
// a record left incomplete by a write error is told on stderr once the terminal is
// handed back. heldFiles: as HostMachine takes them.
int runOnHost(Program program, const std::vector<std::string>& heldFiles = {});

}  // namespace pc::host
