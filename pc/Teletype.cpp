#include "pc/Teletype.h"

namespace pc {
namespace {

void lineFeed(Display& d, Position& at) {
  if (at.row < d.rows()) {
    ++at.row;
    return;
  }
  // The new bottom row takes the attribute of the cell the cursor stands on.
  d.scrollUp(1, d.rows(), d.cellAt(at).attribute);
}

}  // namespace

void teletype(Display& display, std::uint8_t byte) {
  Position at = display.cursor();
  switch (byte) {
    case 0x07:
      display.beep();
      return;
    case 0x08:
      if (at.column > 1) --at.column;
      break;
    case 0x0A:
      lineFeed(display, at);
      break;
    case 0x0D:
      at.column = 1;
      break;
    default: {
      char c = static_cast<char>(byte);
      display.write(at, BytesView(&c, 1), display.cellAt(at).attribute);
      if (++at.column > display.columns()) {
        at.column = 1;
        lineFeed(display, at);
      }
    }
  }
  display.moveCursor(at);
}

}  // namespace pc
