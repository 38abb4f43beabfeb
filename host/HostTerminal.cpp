#include "host/HostTerminal.h"

#include "host/SignalGuard.h"

namespace pc::host {

void HostTerminal::handOverToChild() {
  pump_.settle();
  display_.handOver();
  modes_.restore();
}

void HostTerminal::takeBackFromChild() {
  modes_.enterRaw();
  // A stop during the child needs no redraw: the screen shows what the child left.
  takeContinued();
  pump_.discardBreaks();
  // What the child left unread was typed under the sysop's settings.
  pump_.pumpTypedUnder(modes_.saved());
  display_.takeBack(queryCursor());
}

std::optional<Position> HostTerminal::queryCursor(std::chrono::milliseconds timeout) {
  display_.flushOutput();
  if (!cursorReports_) return std::nullopt;
  return pump_.queryCursor(sink_, timeout);
}

}  // namespace pc::host
