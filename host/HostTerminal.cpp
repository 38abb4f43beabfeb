#include "host/HostTerminal.h"

#include <algorithm>

#include "host/SignalGuard.h"

namespace pc::host {

std::chrono::milliseconds HostTerminal::reportTimeoutFor(std::chrono::nanoseconds roundTrip) {
  using std::chrono::milliseconds;
  constexpr milliseconds least{30'000};
  constexpr milliseconds most{60'000};
  auto scaled = std::chrono::ceil<milliseconds>(roundTrip * 20);
  return std::clamp(scaled, least, most);
}

void HostTerminal::handOverToChild() {
  pump_.awaitOwedReport();
  pump_.settle();
  display_.handOver();
  modes_.restore();
}

void HostTerminal::takeBackFromChild() {
  modes_.enterRaw();
  // A stop or a resize during the child needs no redraw: the screen shows what the
  // child left, which the display's shadow does not hold.
  takeContinued();
  takeResized();
  pump_.discardBreaks();
  // What the child left unread was typed under the sysop's settings.
  pump_.pumpTypedUnder(modes_.saved());
  display_.takeBack(queryCursor());
}

std::optional<Position> HostTerminal::readCursorAtStart() {
  std::optional<Position> at = queryCursor(startUpReportTimeout);
  if (at && pump_.lastRoundTrip()) reportTimeout_ = reportTimeoutFor(*pump_.lastRoundTrip());
  return at;
}

std::optional<Position> HostTerminal::queryCursor(std::chrono::nanoseconds timeout) {
  display_.flushOutput();
  if (!cursorReports_) return std::nullopt;
  return pump_.queryCursor(sink_, timeout);
}

}  // namespace pc::host
