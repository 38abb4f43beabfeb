/*
 * Cuts output into single control bytes and runs of glyphs. The display holds the one cursor: each
 * piece takes a copy, moves it and stores it back before the next piece starts. Each piece is
 * announced to account() before it is shown, so a poll that ends the program finds the cursor
 * where the earlier output left it.
 */
#include "adview/AdScreen.h"

#include <algorithm>

namespace adview {
namespace {

constexpr std::uint8_t bel = 0x07;
constexpr std::uint8_t bs = 0x08;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t cr = 0x0D;

bool isControl(std::uint8_t byte) {
  return byte == bel || byte == bs || byte == lf || byte == cr;
}

}  // namespace

void AdScreen::clear() {
  display_.fill({1, 1}, {display_.rows(), display_.columns()}, ' ', attribute_);
  display_.moveCursor({1, 1});
}

void AdScreen::lineFeed(pc::Position& at) {
  // On the last row the text moves up instead of the cursor, so at.row stays within the display.
  if (at.row < display_.rows()) {
    ++at.row;
  } else {
    display_.scrollUp(1, display_.rows(), attribute_);
  }
}

void AdScreen::account(std::size_t count) {
  // With 100 bytes counted, a run of 28 goes out without a poll, while a run of 29 polls first and
  // starts the count again at 29.
  if (sincePoll_ + count > pollInterval) {
    // Reset before the poll, because a poll that finds a break writes through this same object.
    sincePoll_ = 0;
    poll_.reached();
  }
  sincePoll_ += count;
}

void AdScreen::write(pc::BytesView bytes) {
  const int columns = display_.columns();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = pc::byteAt(bytes, i);
    if (isControl(byte)) {
      account(1);
      pc::Position at = display_.cursor();
      switch (byte) {
        case bel:
          display_.beep();
          break;
        case bs:
          at.column = std::max(1, at.column - 1);
          break;
        case lf:
          lineFeed(at);
          break;
        default:  // cr
          at.column = 1;
          break;
      }
      display_.moveCursor(at);
      ++i;
      continue;
    }
    // The glyphs up to the next control byte, the end of the row or the poll interval.
    pc::Position at = display_.cursor();
    std::size_t run = 1;
    // At column 75 of 80 there is room for 6 glyphs. The cap keeps a single run from exceeding the
    // interval on a wider row.
    const std::size_t room =
        std::min<std::size_t>(static_cast<std::size_t>(columns - at.column + 1), pollInterval);
    while (run < room && i + run < bytes.size() && !isControl(pc::byteAt(bytes, i + run))) {
      ++run;
    }
    account(run);
    display_.write(at, bytes.substr(i, run), attribute_);
    at.column += static_cast<int>(run);
    // Filling the last column wraps at once. An 80-byte line begun at column 1 of 80 is already on
    // the next row when lineEnd() adds its CR LF, which leaves a blank row.
    if (at.column > columns) {
      at.column = 1;
      lineFeed(at);
    }
    display_.moveCursor(at);
    i += run;
  }
}

void AdScreen::lineEnd() {
  write("\r\n");
  sincePoll_ = 0;
  poll_.reached();
}

}  // namespace adview
