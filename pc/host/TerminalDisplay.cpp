/*
 * Keeps a shadow of the PC screen and sends the terminal the sequences that make it match. Drawing
 * calls update the shadow and append to out_, which goes to the sink on a flush or once it grows
 * too large. cursor_ and shape_ are what the program asked for; terminalCursor_,
 * terminalAttribute_ and terminalShape_ are what the terminal will have once out_ is sent, and are
 * empty when unknown. Comparing against these saves needless sequences, so code that appends raw
 * output affecting them must update or reset them.
 */
#include "pc/host/TerminalDisplay.h"

#include <algorithm>

#include "pc/host/Cp437.h"
#include "pc/host/Sgr.h"

namespace pc::host {
namespace {

constexpr Attribute startAttribute = 0x07;
// Output collected beyond this goes out at once, so a long run without a blocking
// point does not hold an unbounded buffer.
constexpr std::size_t spillSize = 64 * 1024;

std::string cup(Position at) {
  return "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "H";
}

}  // namespace

// The width is 80 however wide the terminal is, while the height follows it: 120 by 40 gives 80 by
// 40. An unknown size, zero or less, gives 80 by 25 instead of an error.
Geometry geometryFor(int terminalColumns, int terminalRows) {
  if (terminalColumns <= 0 || terminalRows <= 0) return Geometry{80, 25};
  if (terminalColumns < smallestTerminal.columns || terminalRows < smallestTerminal.rows) {
    throw TerminalTooSmall("the terminal has " + std::to_string(terminalColumns) + " columns and " +
                           std::to_string(terminalRows) + " rows; it needs at least " +
                           std::to_string(smallestTerminal.columns) + " columns and " +
                           std::to_string(smallestTerminal.rows) + " rows");
  }
  return Geometry{80, terminalRows};
}

TerminalDisplay::TerminalDisplay(TerminalSink& sink, Geometry geometry, Position cursor)
    : sink_(sink),
      geometry_(geometry),
      cells_(static_cast<std::size_t>(geometry.columns * geometry.rows), Cell{' ', startAttribute}),
      cursor_(clamp(cursor)) {}

bool TerminalDisplay::onScreen(Position at) const {
  return at.row >= 1 && at.row <= geometry_.rows && at.column >= 1 &&
         at.column <= geometry_.columns;
}

Position TerminalDisplay::clamp(Position at) const {
  return Position{std::clamp(at.row, 1, geometry_.rows),
                  std::clamp(at.column, 1, geometry_.columns)};
}

Cell& TerminalDisplay::shadow(int row, int column) {
  // Positions count from 1 and cells are stored row by row: row 2, column 1 of an 80-column screen
  // is index 80. There is no range check here, so callers clip first.
  return cells_[static_cast<std::size_t>((row - 1) * geometry_.columns + (column - 1))];
}

Cell TerminalDisplay::cellAt(Position at) const {
  if (!onScreen(at)) return Cell{' ', startAttribute};
  return cells_[static_cast<std::size_t>((at.row - 1) * geometry_.columns + (at.column - 1))];
}

void TerminalDisplay::moveTo(Position at) {
  // An empty terminalCursor_ equals no position, so an unknown cursor is always addressed.
  if (terminalCursor_ == at) return;
  out_ += cup(at);
  terminalCursor_ = at;
}

void TerminalDisplay::useAttribute(Attribute attribute) {
  if (terminalAttribute_ == attribute) return;
  out_ += sgrFor(attribute);
  terminalAttribute_ = attribute;
}

void TerminalDisplay::emitCursorShape(CursorShape shape) {
  if (terminalShape_ == shape) return;
  switch (shape) {
    case CursorShape::Hidden:
      out_ += "\x1b[?25l";
      break;
    case CursorShape::Underline:
      out_ += "\x1b[3 q\x1b[?25h";
      break;
    // The terminal has no half-height shape; a blinking block stands for it, and a steady one for
    // the full block.
    case CursorShape::HalfBlock:
      out_ += "\x1b[1 q\x1b[?25h";
      break;
    case CursorShape::Block:
      out_ += "\x1b[2 q\x1b[?25h";
      break;
  }
  terminalShape_ = shape;
}

// Pre: the run lies inside the row; the attribute is in use.
void TerminalDisplay::putGlyphs(int row, int column, BytesView text) {
  // Assumes that each character takes one column on the terminal, as the new cursor position is
  // worked out from the byte count.
  moveTo({row, column});
  for (std::size_t i = 0; i < text.size(); ++i) appendUtf8(out_, cp437ToUnicode(byteAt(text, i)));
  int next = column + static_cast<int>(text.size());
  // After the last column the terminal waits to wrap (or, when wider, stands past
  // our screen): the next output addresses the cursor afresh.
  if (next > geometry_.columns) {
    terminalCursor_.reset();
  } else {
    terminalCursor_ = Position{row, next};
  }
  maybeSpill();
}

void TerminalDisplay::maybeSpill() {
  // Sending early needs no reset, since the tracked state already describes the terminal after
  // these bytes.
  if (out_.size() < spillSize) return;
  sink_.write(out_);
  out_.clear();
}

void TerminalDisplay::setMode(int mode) {
  // With the keep flag the screen contents stay, but the cursor still goes home.
  if ((mode & keepVideoMemory) == 0) {
    fill({1, 1}, {geometry_.rows, geometry_.columns}, ' ', startAttribute);
  }
  cursor_ = {1, 1};
}

void TerminalDisplay::moveCursor(Position at) {
  cursor_ = clamp(at);
}

void TerminalDisplay::setCursorShape(CursorShape shape) {
  shape_ = shape;
  emitCursorShape(shape);
}

void TerminalDisplay::write(Position at, BytesView text, Attribute attribute) {
  if (!onScreen(at) || text.empty()) return;
  // Text is cut at the right edge, not wrapped: from column 78 of 80 there is room for 3
  // characters. The program's cursor does not move.
  std::size_t room = static_cast<std::size_t>(geometry_.columns - at.column + 1);
  text = text.substr(0, std::min(text.size(), room));
  for (std::size_t i = 0; i < text.size(); ++i) {
    shadow(at.row, at.column + static_cast<int>(i)) = Cell{byteAt(text, i), attribute};
  }
  useAttribute(attribute);
  putGlyphs(at.row, at.column, text);
}

void TerminalDisplay::fill(Position topLeft, Position bottomRight, std::uint8_t character,
                           Attribute attribute) {
  Position from = clamp(topLeft);
  Position to = clamp(bottomRight);
  if (topLeft.row > bottomRight.row || topLeft.column > bottomRight.column) return;
  // The original corners are tested because clamping would pull an outside rectangle onto the
  // edge: rows 30 to 31 of a 25-row screen would become row 25.
  if (bottomRight.row < 1 || bottomRight.column < 1 || topLeft.row > geometry_.rows ||
      topLeft.column > geometry_.columns) {
    return;
  }
  int width = to.column - from.column + 1;
  // Character 0 is erased like a space, though the shadow keeps the value given.
  bool blank = character == ' ' || character == 0x00;
  Bytes run(blank ? 0 : static_cast<std::size_t>(width), static_cast<char>(character));
  useAttribute(attribute);
  for (int row = from.row; row <= to.row; ++row) {
    for (int column = from.column; column <= to.column; ++column) {
      shadow(row, column) = Cell{character, attribute};
    }
    if (blank) {
      // Erase Characters: blanks in the current colours (background-colour erase),
      // exactly the cells asked for, and the cursor does not move.
      moveTo({row, from.column});
      out_ += "\x1b[" + std::to_string(width) + "X";
      maybeSpill();
    } else {
      putGlyphs(row, from.column, run);
    }
  }
}

void TerminalDisplay::scrollUp(int top, int bottom, Attribute fill) {
  top = std::max(top, 1);
  bottom = std::min(bottom, geometry_.rows);
  if (top > bottom) return;
  // Going downwards, each row is read before it is overwritten.
  for (int row = top; row < bottom; ++row) {
    for (int column = 1; column <= geometry_.columns; ++column) {
      shadow(row, column) = shadow(row + 1, column);
    }
  }
  for (int column = 1; column <= geometry_.columns; ++column)
    shadow(bottom, column) = Cell{' ', fill};

  useAttribute(fill);
  if (top < bottom) {
    // A line feed at the bottom margin of the region scrolls just the region; the
    // colours are set first so that a terminal's background-colour erase matches.
    out_ += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    out_ += cup({bottom, 1});
    out_ += '\n';
    out_ += "\x1b[r";  // also homes the terminal's cursor
    terminalCursor_.reset();
  } else {
    // A scrolling region needs at least two rows, so a single row is just erased.
    moveTo({bottom, 1});
    out_ += "\x1b[" + std::to_string(geometry_.columns) + "X";
  }
}

void TerminalDisplay::beep() {
  out_ += '\a';
}

void TerminalDisplay::flush() {
  flushOutput();
  if (flushHook_) flushHook_();
}

void TerminalDisplay::flushOutput() {
  // A hidden cursor is not worth moving; its position is sent by the first flush after it is shown
  // again.
  if (shape_ != CursorShape::Hidden) moveTo(cursor_);
  if (out_.empty()) return;
  sink_.write(out_);
  out_.clear();
}

void TerminalDisplay::handOver() {
  // The child starts with default colours and a visible cursor, whatever the program had set.
  out_ += "\x1b[0m";
  terminalAttribute_.reset();
  shape_ = CursorShape::Underline;
  emitCursorShape(CursorShape::Underline);
  flushOutput();
}

void TerminalDisplay::takeBack(std::optional<Position> reported) {
  // The child may have changed any of this, so the next output sets it anew. The shadow is left as
  // it was.
  terminalAttribute_.reset();
  terminalShape_.reset();
  terminalCursor_.reset();
  if (!reported) return;
  cursor_ = clamp(*reported);
  // A report from outside our screen, such as column 100, is clamped to 80; the terminal's cursor
  // then counts as unknown, and the next move is sent in full.
  if (cursor_ == *reported) terminalCursor_ = cursor_;
}

void TerminalDisplay::redraw() {
  // Unsent text can go, as the shadow already holds it.
  out_.clear();
  terminalAttribute_.reset();
  terminalShape_.reset();
  terminalCursor_.reset();
  // Hides the cursor during the repaint without touching shape_, from which it is restored at the
  // end.
  emitCursorShape(CursorShape::Hidden);
  // Default colours for what lies beyond the screen on a wider terminal.
  out_ += "\x1b[r\x1b[0m\x1b[2J";
  for (int row = 1; row <= geometry_.rows; ++row) {
    int column = 1;
    while (column <= geometry_.columns) {
      Attribute attribute = shadow(row, column).attribute;
      Bytes run;
      int end = column;
      // Neighbouring cells with one attribute go out as one run, so a row of a single colour needs
      // one colour sequence at most.
      while (end <= geometry_.columns && shadow(row, end).attribute == attribute) {
        run += static_cast<char>(shadow(row, end).character);
        ++end;
      }
      useAttribute(attribute);
      putGlyphs(row, column, run);
      column = end;
    }
  }
  emitCursorShape(shape_);
}

void TerminalDisplay::finish() {
  out_ += "\x1b[0m";
  terminalAttribute_.reset();
  // Unlike flushOutput(), this places the cursor even when it was hidden, because it is made
  // visible next, in the terminal's default shape.
  moveTo(cursor_);
  out_ += "\x1b[0 q\x1b[?25h";
  terminalShape_.reset();
  sink_.write(out_);
  out_.clear();
}

}  // namespace pc::host
