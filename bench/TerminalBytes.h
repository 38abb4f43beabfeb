#pragma once
// Counting a terminal capture: the bytes sent against what a plain program needs to
// show the same text, read back off the screen the capture draws.
//
// The floor is what a program printing the text as a transcript would send: every
// character that the reader sees once, in reading order, with one complete SGR at
// each change of colour and CR LF at the end of each line.
//   - The characters counted are those that end on the screen, those that scroll off
//     its top, and those that an erase (of the screen, a line or characters) takes
//     away: each passed through the screen once. A character overwritten by another
//     counts only as the one that stays.
//   - Within a row, everything up to its last character counts: each character its
//     UTF-8 bytes, a run of blanks the cheaper of its spaces and a cursor move past
//     it (ESC [ n C), so that a sparse screen is not charged for spaces nobody sends.
//   - A colour change is a character whose colours (foreground, background, blink,
//     bold, reverse) differ from the previous character's, or from the terminal's
//     defaults for the first; a blank changes the colour only when its background
//     differs. Each costs one complete SGR for the new colours (ESC [0;97;40m, ESC [0m
//     for the defaults).
//   - Every row counted ends with CR LF (2 bytes), empty rows between counted ones
//     too, except the last row of the final screen.
// Cursor moves, cursor visibility, scroll regions and erases are overhead.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct ByteCount {
  std::size_t sent = 0;           // every byte of the capture
  std::size_t textBytes = 0;      // the characters shown, blanks at their cheapest
  std::size_t lineEnds = 0;       // CR LF bytes at the ends of the rows shown
  std::size_t rowsShown = 0;      // rows counted: scrolled off, erased, or on the final screen
  std::size_t colourChanges = 0;  // changes of colour between the characters shown
  std::size_t sgrAllowance = 0;   // bytes of one complete SGR for each of those changes
  // The text of the rows counted, in reading order (UTF-8, trailing blanks left out).
  std::vector<std::string> rows;
  // What the text, its line ends and its colour changes cost at least.
  std::size_t floor() const { return textBytes + lineEnds + sgrAllowance; }
  double ratio() const { return floor() == 0 ? 0 : static_cast<double>(sent) / floor(); }
};

// Reads the capture through a terminal model of rows by columns (an xterm's
// reading, UTF-8) and counts it against its floor.
ByteCount countBytes(std::string_view capture, int rows = 25, int columns = 80);

}  // namespace bench
