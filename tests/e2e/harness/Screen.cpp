/*
 * Stores a terminal screen as a row-major grid of cells and renders it as text, colour maps or a
 * framed dump for tests to compare. Reads go through cell(), which checks the 1-based coordinates.
 * Text leaves out the right halves of double-width characters, while the colour maps keep one
 * digit per column, so string offsets in the two can differ on the same row. The UTF-8 converters
 * at the end serve the text output and the searches.
 */
#include "harness/Screen.h"

#include <algorithm>
#include <stdexcept>

namespace e2e {

namespace {

// ANSI numbers have red in bit 0 and blue in bit 2, PC numbers the reverse, so the table swaps
// these bits: yellow 3 (011) becomes 6 (110).
constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

char colourDigit(int colour) {
  if (colour == kDefaultColour) return '.';
  if (colour < 0 || colour > 15) return '?';
  return "0123456789ABCDEF"[colour];
}

std::string rightTrimmed(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

int pcColourFromAnsi(int ansiIndex) {
  if (ansiIndex < 0 || ansiIndex > 15) return kOtherColour;
  // Bit 3 marks the bright set and is carried over: 12 gives ansiToPc[4] + 8 = 1 + 8 = 9.
  return ansiToPc[ansiIndex % 8] + (ansiIndex & 8);
}

Screen::Screen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows) * cols) {
  if (rows < 1 || cols < 1) throw std::invalid_argument("screen size must be positive");
}

const Cell& Screen::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(col));
  // On an 80-column screen, row 2, column 3 is at index 1 * 80 + 2 = 82.
  return cells_[static_cast<std::size_t>(row - 1) * cols_ + (col - 1)];
}

Cell& Screen::cell(int row, int col) {
  // Shares the range check of the const overload; casting const away is valid because this object
  // is itself not const.
  return const_cast<Cell&>(static_cast<const Screen&>(*this).cell(row, col));
}

std::u32string Screen::rowChars(int row) const {
  std::u32string out;
  for (int col = 1; col <= cols_; ++col) {
    const Cell& c = cell(row, col);
    if (!c.continuation) out += c.chars;
  }
  return out;
}

std::string Screen::rowText(int row) const {
  return toUtf8(rowChars(row));
}

std::string Screen::foregroundMap(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) out += colourDigit(cell(row, col).foreground);
  return out;
}

std::string Screen::backgroundMap(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) out += colourDigit(cell(row, col).background);
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) out += '\n';
    out += rightTrimmed(rowText(row));
  }
  return out;
}

// Searches the base characters only, so a needle containing a combining mark does not match a cell
// that combines it. The columns list turns an index in the searched string back into a screen
// column: with a double-width character in column 1, the next character has index 1 but column 3.
int Screen::find(int row, std::string_view utf8) const {
  const std::u32string needle = fromUtf8(utf8);
  std::u32string bases;
  std::vector<int> columns;
  for (int col = 1; col <= cols_; ++col) {
    const Cell& c = cell(row, col);
    if (c.continuation) continue;
    bases += c.chars[0];
    columns.push_back(col);
  }
  // An empty needle matches at column 1, which also makes contains("") true.
  if (needle.empty()) return 1;
  const std::size_t at = bases.find(needle);
  return at == std::u32string::npos ? 0 : columns[at];
}

bool Screen::contains(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row)
    if (find(row, utf8) != 0) return true;
  return false;
}

std::string Screen::dump(bool withColours) const {
  std::string frame = "   +" + std::string(static_cast<std::size_t>(cols_), '-') + "+\n";
  std::string out = "screen " + std::to_string(cols_) + "x" + std::to_string(rows_) +
                    ", cursor at row " + std::to_string(cursor_.row) + ", column " +
                    std::to_string(cursor_.col) + (cursor_.visible ? " (shown)" : " (hidden)") +
                    (altScreen ? ", alternate screen" : "") + "\n" + frame;
  for (int row = 1; row <= rows_; ++row) {
    std::string number = std::to_string(row);
    // The min keeps the subtraction from wrapping below zero for row numbers of more than three
    // digits.
    number.insert(0, 3 - std::min<std::size_t>(3, number.size()), ' ');
    out += number + "|" + rowText(row) + "|\n";
    if (withColours) out += "   :" + foregroundMap(row) + ":\n";
  }
  return out + frame;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // Surrogates and values beyond Unicode have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC takes this branch and becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string fromUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    // The length test comes first so that the loop cannot read past the end of a cut-off sequence.
    bool valid = length != 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += U'\uFFFD';
      // Only one byte is skipped, so decoding picks up again at the next possible lead byte. A
      // cut-off E2 82 yields two U+FFFD, one for each byte.
      ++i;
      continue;
    }
    out += c;
    i += length;
  }
  return out;
}

}  // namespace e2e
