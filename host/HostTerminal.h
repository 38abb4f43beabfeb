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
  // How long the terminal is given to report its cursor at start-up, when its round
  // trip is not known yet (a long-delay link takes over a second).
  static constexpr std::chrono::milliseconds startUpReportTimeout{3000};
  // How long a terminal whose report took roundTrip at start-up is given later: what
  // the child wrote is still on its way before the answer (seconds on a slow link),
  // and only a terminal that has answered is waited for. A report not given in time
  // is owed and not asked again until it comes, so this is paid once, not a command:
  // it may be long.
  static std::chrono::milliseconds reportTimeoutFor(std::chrono::nanoseconds roundTrip);

  HostTerminal(TerminalModes& modes, TerminalDisplay& display, InputPump& pump, TerminalSink& sink)
      : modes_(modes), display_(display), pump_(pump), sink_(sink) {}

  // A cursor report still owed is waited for (up to its deadline), so that it is not
  // left for the child to read; input that arrived before goes to the handler
  // installed now; then the sysop's settings, default colours and the cursor shown as an underline
  // where the display's cursor stands.
  void handOverToChild() override;
  // Raw mode again; Ctrl-Breaks meant for the child dropped; unread keys decoded as
  // the sysop typed them (an Enter that the terminal made an LF is Enter) through
  // the handler installed now; the display's cursor read back from the
  // terminal, or kept when it does not answer.
  void takeBackFromChild() override;

  // The terminal's cursor at start-up; its round trip sets the later timeout.
  // Pre: raw mode.
  std::optional<Position> readCursorAtStart();
  // The terminal's cursor, or none when it does not answer in time or is one that
  // does not answer at all (nothing is asked then). Pre: raw mode.
  std::optional<Position> queryCursor() { return queryCursor(reportTimeout_); }
  std::optional<Position> queryCursor(std::chrono::nanoseconds timeout);
  std::chrono::milliseconds reportTimeout() const { return reportTimeout_; }
  // Whether the terminal answers a cursor position request (its description says).
  void setCursorReports(bool answers) { cursorReports_ = answers; }

 private:
  TerminalModes& modes_;
  TerminalDisplay& display_;
  InputPump& pump_;
  TerminalSink& sink_;
  bool cursorReports_ = true;
  std::chrono::milliseconds reportTimeout_ = reportTimeoutFor(std::chrono::nanoseconds(0));
};

}  // namespace pc::host
