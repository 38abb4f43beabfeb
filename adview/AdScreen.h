#pragma once
// The viewer's screen output: bytes written straight into the text screen at the
// cursor, in one attribute, with BEL, BS, LF and CR acting as controls and every
// other byte shown as its glyph. A run of glyphs that fits its row goes to the
// display as one write.
//
// Polling: the break latch is examined after every line end (lineEnd()) and, within
// long output, before more than 128 bytes have gone out since the last examination.

#include <cstddef>

#include "adview/PollingPoint.h"
#include "pc/Display.h"

namespace adview {

class AdScreen {
 public:
  // poll may refer to an object that is not constructed yet; it is first used by
  // write() or lineEnd().
  AdScreen(pc::Display& display, PollingPoint& poll) : display_(display), poll_(poll) {}

  void setAttribute(pc::Attribute attribute) { attribute_ = attribute; }
  pc::Attribute attribute() const { return attribute_; }

  // Every cell becomes a blank in the attribute; the cursor goes to row 1, column 1.
  void clear();
  void write(pc::BytesView bytes);
  // CR LF, then a polling point.
  void lineEnd();
  void writeLine(pc::BytesView bytes) {
    write(bytes);
    lineEnd();
  }
  void flush() { display_.flush(); }

  // Bytes counted towards the next polling point.
  static constexpr std::size_t pollInterval = 128;

 private:
  // Accounts for count bytes about to go out; polls first when they would carry the
  // output past the interval. Pre: the display's cursor is up to date.
  void account(std::size_t count);
  void lineFeed(pc::Position& at);

  pc::Display& display_;
  PollingPoint& poll_;
  pc::Attribute attribute_ = 0;
  std::size_t sincePoll_ = 0;
};

}  // namespace adview
