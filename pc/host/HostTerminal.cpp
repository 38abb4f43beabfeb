/*
 * Lends the terminal to a child: input is settled and output flushed before the saved settings
 * return, and raw mode is back before the cursor is queried.
 */
#include "pc/host/HostTerminal.h"

namespace pc::host {

void HostTerminal::handOverToChild() {
  pump_.settle();
  display_.handOver();
  modes_.restore();
}

void HostTerminal::takeBackFromChild() {
  modes_.enterRaw();
  pump_.discardBreaks();
  pump_.pump();
  display_.takeBack(queryCursor());
}

std::optional<Position> HostTerminal::queryCursor(std::chrono::milliseconds timeout) {
  display_.flushOutput();
  return pump_.queryCursor(sink_, timeout);
}

}  // namespace pc::host
