/*
 * Models the PC screen as a plain array of cells that tests can read back, recording mode changes,
 * cursor shapes and beeps in the shared log. Cell access goes through at(), which throws for a
 * position off the screen, so a program's stray output fails a test where a clipping display would
 * hide it. The text functions at the end build strings from the cells for comparison.
 */
#include "pc/sim/SimDisplay.h"

#include <stdexcept>

#include "pc/sim/EventLog.h"

namespace pc::sim {
namespace {

const char* shapeName(CursorShape s) {
  switch (s) {
    case CursorShape::Hidden:
      return "hidden";
    case CursorShape::Underline:
      return "underline";
    case CursorShape::HalfBlock:
      return "halfblock";
    case CursorShape::Block:
      return "block";
  }
  return "?";
}

}  // namespace

SimDisplay::SimDisplay(EventLog& log, int columns, int rows)
    : log_(log), columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

Cell& SimDisplay::at(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("display position " + std::to_string(row) + "," +
                            std::to_string(column) + " off the screen");
  }
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

void SimDisplay::setMode(int mode) {
  bool keep = (mode & keepVideoMemory) != 0;
  mode_ = mode & 0x7F;
  // Modes 0 and 1 have 40 columns; the others are treated as having 80.
  columns_ = (mode_ <= 1) ? 40 : 80;
  rows_ = 25;
  // Video memory is one run of cells; a kept screen is read in the new geometry.
  if (keep) {
    // Cells keep their place in the run, not on the screen: row 2, column 1 of a 40-column screen
    // is index 40, which is row 1, column 41 at 80 columns.
    cells_.resize(static_cast<std::size_t>(columns_ * rows_), Cell{' ', 0x07});
  } else {
    cells_.assign(static_cast<std::size_t>(columns_ * rows_), Cell{' ', 0x07});
  }
  cursor_ = {1, 1};
  log_.add("display.mode " + std::to_string(mode_) + (keep ? " keep" : ""));
}

void SimDisplay::moveCursor(Position p) {
  // Called only for its check, which throws before cursor_ changes.
  at(p.row, p.column);
  cursor_ = p;
}

void SimDisplay::setCursorShape(CursorShape shape) {
  shape_ = shape;
  log_.add(std::string("display.cursor ") + shapeName(shape));
}

Cell SimDisplay::cellAt(Position p) const {
  // The cast only shares the range check; the cell is copied out and nothing is modified.
  return const_cast<SimDisplay*>(this)->at(p.row, p.column);
}

void SimDisplay::write(Position p, BytesView text, Attribute attribute) {
  ++writeCalls_;
  if (text.empty()) return;
  // Checking the last cell first makes an overlong run throw before any cell has changed.
  at(p.row, p.column + static_cast<int>(text.size()) - 1);  // Pre: the run fits its row
  for (std::size_t i = 0; i < text.size(); ++i) {
    at(p.row, p.column + static_cast<int>(i)) = Cell{byteAt(text, i), attribute};
  }
  // Runs once the cells are in place, so the hook sees the new text; empty text does not reach it.
  if (afterWrite) afterWrite(p, text);
}

void SimDisplay::fill(Position a, Position b, std::uint8_t character, Attribute attribute) {
  // Corners in the wrong order fill nothing. A rectangle that leaves the screen throws at the
  // first outside cell, with the earlier ones already filled.
  for (int r = a.row; r <= b.row; ++r) {
    for (int c = a.column; c <= b.column; ++c) at(r, c) = Cell{character, attribute};
  }
}

void SimDisplay::scrollUp(int top, int bottom, Attribute fill) {
  // Copies downwards so that each row is read before it is replaced; with top equal to bottom,
  // that row is only blanked.
  for (int r = top; r < bottom; ++r) {
    for (int c = 1; c <= columns_; ++c) at(r, c) = at(r + 1, c);
  }
  for (int c = 1; c <= columns_; ++c) at(bottom, c) = Cell{' ', fill};
}

void SimDisplay::beep() {
  ++beeps_;
  log_.add("display.beep");
}

void SimDisplay::setCell(Position p, Cell cell) {
  at(p.row, p.column) = cell;
}

std::string SimDisplay::rowText(int r) const {
  std::string s;
  for (int c = 1; c <= columns_; ++c) s.push_back(static_cast<char>(cellAt({r, c}).character));
  return s;
}

std::string SimDisplay::trimmedRow(int r) const {
  std::string s = rowText(r);
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<Attribute> SimDisplay::rowAttributes(int r) const {
  std::vector<Attribute> a;
  for (int c = 1; c <= columns_; ++c) a.push_back(cellAt({r, c}).attribute);
  return a;
}

std::string SimDisplay::screenText() const {
  std::string all;
  // Blank rows at the bottom are dropped, while those between text stay as empty lines; a blank
  // screen gives an empty string.
  int last = rows_;
  while (last > 0 && trimmedRow(last).empty()) --last;
  for (int r = 1; r <= last; ++r) {
    all += trimmedRow(r);
    if (r < last) all += '\n';
  }
  return all;
}

}  // namespace pc::sim
