#pragma once
// The controlling terminal as the programs share it with their children: each child
// runs on a pseudo-terminal of the program's own, sized as the PC screen, whose
// output a screen model interprets and the display draws. The program therefore
// always knows every cell and the cursor, asks the terminal nothing after a child,
// and can repaint everything after a stop or a resize.

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "dosexec/ChildTerminal.h"
#include "host/ChildPty.h"
#include "host/InputPump.h"
#include "host/RunLog.h"
#include "host/ScreenModel.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"

namespace pc::host {

class HostTerminal : public dosexec::ChildTerminal {
 public:
  // How long the terminal is given to report its cursor at start-up (a long-delay
  // link takes over a second). A report not given in time is owed: it is swallowed
  // wherever it comes, and the terminal is not asked again.
  static constexpr std::chrono::milliseconds startUpReportTimeout{3000};

  struct Setup {
    int terminal;  // the real terminal, raw and non-blocking while the program runs
    int signals;   // the signal pipe (SignalGuard::signalFd)
    // How the terminal's characters, and so the child's, are encoded (nullptr:
    // UTF-8). Must outlive the terminal.
    const TerminalCharset* charset;
    // Where the children's output is recorded as text (none: nowhere).
    RunLog* log = nullptr;
  };
  HostTerminal(TerminalModes& modes, TerminalDisplay& display, InputPump& pump, TerminalSink& sink,
               Setup setup)
      : modes_(modes), display_(display), pump_(pump), sink_(sink), setup_(setup) {}

  // Input that arrived goes to the handler installed now; then the child runs on the
  // program's terminal with the sysop's settings (no suspend character), with the
  // standard handles that are the controlling terminal replaced by it, the others
  // inherited. Meanwhile keys go to it, Ctrl-Break (the interrupt key, SIGINT) too,
  // and its output onto the screen. After it: the display's cursor where it left
  // it; a Ctrl-Break seen meanwhile is the system's (type-ahead emptied, break word
  // left), then every key it left unread is delivered, in order, through the handler
  // installed now.
  dosexec::ChildRun run(const dosexec::ChildCommand& command) override;

  // The terminal's cursor at start-up, or none when it does not answer in time (or
  // is one that does not answer at all: nothing is asked then). Pre: raw mode.
  std::optional<Position> readCursorAtStart();
  // Whether the terminal answers a cursor position request (its description says).
  void setCursorReports(bool answers) { cursorReports_ = answers; }

 private:
  // The program's own terminal and its screen model, made at the first child.
  void prepareOwnTerminal();

  TerminalModes& modes_;
  TerminalDisplay& display_;
  InputPump& pump_;
  TerminalSink& sink_;
  Setup setup_;
  bool cursorReports_ = true;
  std::unique_ptr<ChildPty> pty_;
  std::unique_ptr<ScreenModel> model_;
  // Which of the standard handles 0-2 are the controlling terminal, replaced by the
  // program's own for a child.
  std::array<bool, 3> standardOnTerminal_{};
  bool standardChecked_ = false;
};

}  // namespace pc::host
