#pragma once
// A long run of the display's operations drawn at random (writes, fills, scrolls,
// cursor moves and shapes, repaints), for tests that check a terminal against the
// display's shadow after each flush.

#include <gtest/gtest.h>

#include <random>

#include "host/TerminalDisplay.h"

namespace pc::host {

// Plays steps operations on d from seed; after each flush among them calls
// checked(step), which reads and checks what the display sent.
template <typename Check>
void playRandomOperations(TerminalDisplay& d, unsigned seed, int steps, Check checked) {
  const int rows = d.rows();
  const int columns = d.columns();
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int step = 0; step < steps; ++step) {
    const auto a = static_cast<Attribute>(pick(0, 255));
    switch (pick(0, 6)) {
      case 0:
      case 1: {
        const Position at{pick(1, rows), pick(1, columns)};
        Bytes text;
        const int n = pick(1, columns - at.column + 1);
        for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(pick(0, 255)));
        d.write(at, text, a);
        break;
      }
      case 2: {
        const int top = pick(1, rows);
        const int left = pick(1, columns);
        d.fill({top, left}, {pick(top, rows), pick(left, columns)},
               pick(0, 1) ? ' ' : static_cast<std::uint8_t>(pick(0, 255)), a);
        break;
      }
      case 3: {
        const int top = pick(1, rows);
        d.scrollUp(top, pick(top, rows), a);
        break;
      }
      case 4:
        d.moveCursor({pick(1, rows), pick(1, columns)});
        d.setCursorShape(static_cast<CursorShape>(pick(0, 3)));
        break;
      case 5:
        // A repaint (after a stop or a resize).
        d.redraw();
        break;
      default:
        d.flushOutput();
        checked(step);
        if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace pc::host
