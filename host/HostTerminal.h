#pragma once
// The controlling terminal as the programs share it with their children.

#include <chrono>
#include <optional>

#include "dosexec/ChildTerminal.h"
#include "host/InputPump.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"

namespace pc::host {

class HostTerminal : public dosexec::ChildTerminal {
 public:
  // How long the terminal is given to report its cursor.
  static constexpr std::chrono::milliseconds cursorReportTimeout{200};

  HostTerminal(TerminalModes& modes, TerminalDisplay& display, InputPump& pump, TerminalSink& sink)
      : modes_(modes), display_(display), pump_(pump), sink_(sink) {}

  // Input that arrived before goes to the handler installed now; then the sysop's
  // settings, default colours and the cursor shown as an underline where the
  // display's cursor stands.
  void handOverToChild() override;
  // Raw mode again; Ctrl-Breaks meant for the child dropped; unread keys decoded as
  // the sysop typed them (an Enter that the terminal made an LF is Enter) through
  // the handler installed now; the display's cursor read back from the
  // terminal, or kept when it does not answer.
  void takeBackFromChild() override;

  // The terminal's cursor, or none when it does not answer in time or is one that
  // does not answer at all (nothing is asked then). Pre: raw mode.
  std::optional<Position> queryCursor(std::chrono::milliseconds timeout = cursorReportTimeout);
  // Whether the terminal answers a cursor position request (its description says).
  void setCursorReports(bool answers) { cursorReports_ = answers; }

 private:
  TerminalModes& modes_;
  TerminalDisplay& display_;
  InputPump& pump_;
  TerminalSink& sink_;
  bool cursorReports_ = true;
};

}  // namespace pc::host
