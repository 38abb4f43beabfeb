#pragma once
// A snapshot of the terminal screen as a PC program would describe it: characters,
// PC colour numbers, blink, the cursor. Rows and columns count from 1.

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Colour values besides the PC colours 0 to 15.
inline constexpr int kDefaultColour = -1;  // the terminal's own default, no SGR colour set
inline constexpr int kOtherColour = -2;    // a 256-colour index above 15 or a direct RGB colour

// Maps an ANSI palette index (0-15: black red green yellow blue magenta cyan white,
// then the bright set) to the PC colour number (black blue green cyan red magenta
// brown light-grey, then the bright set); other values give kOtherColour.
int pcColourFromAnsi(int ansiIndex);

struct Cell {
  std::u32string chars = U" ";  // base character, then combining ones; " " when blank
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool blink = false;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool continuation = false;  // right half of a double-width character
};

struct Cursor {
  int row = 1;
  int col = 1;
  bool visible = true;
  bool blinking = true;
  int shape = 1;  // 1 block, 2 underline, 3 bar (libvterm's VTERM_PROP_CURSORSHAPE)
};

class Screen {
 public:
  Screen(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Pre: 1 <= row <= rows(), 1 <= col <= cols(); throws std::out_of_range otherwise.
  const Cell& cell(int row, int col) const;
  Cell& cell(int row, int col);
  char32_t character(int row, int col) const { return cell(row, col).chars[0]; }
  int foreground(int row, int col) const { return cell(row, col).foreground; }
  int background(int row, int col) const { return cell(row, col).background; }
  bool blink(int row, int col) const { return cell(row, col).blink; }

  // The whole row, every column (blanks as spaces), in UTF-8 or as code points.
  // A double-width character counts once.
  std::string rowText(int row) const;
  std::u32string rowChars(int row) const;
  // One character per column: the PC colour as a hex digit 0-F, '.' for the default
  // colour, '?' for another colour. Handy to assert colour spans:
  // EXPECT_EQ(screen.foregroundMap(3).substr(0, 5), "FFFFF").
  std::string foregroundMap(int row) const;
  std::string backgroundMap(int row) const;
  // Every row with trailing blanks removed, joined by '\n'.
  std::string text() const;
  // True when some row holds utf8 (matches do not span rows).
  bool contains(std::string_view utf8) const;
  // Where utf8 starts on the row (1-based column), or 0 when it is not there.
  int find(int row, std::string_view utf8) const;

  const Cursor& cursor() const { return cursor_; }
  Cursor& cursor() { return cursor_; }

  // Rows that scrolled off the top of the whole screen, oldest first, in UTF-8 with
  // trailing blanks removed. Scrolling inside a region below row 1 keeps none.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  std::vector<std::string>& scrollback() { return scrollback_; }
  bool altScreen = false;
  int bells = 0;

  // The screen with row numbers and a frame, the cursor, and optionally each row's
  // foreground map; for failure messages.
  std::string dump(bool withColours = false) const;

 private:
  int rows_;
  int cols_;
  std::vector<Cell> cells_;
  Cursor cursor_;
  std::vector<std::string> scrollback_;
};

// Code points to UTF-8 and back (invalid input becomes U+FFFD).
std::string toUtf8(std::u32string_view text);
std::u32string fromUtf8(std::string_view text);

}  // namespace e2e
