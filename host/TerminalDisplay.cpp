#include "host/TerminalDisplay.h"

#include <algorithm>

#include "host/Cp437.h"
#include "host/Sgr.h"

namespace pc::host {
namespace {

constexpr Attribute startAttribute = 0x07;
// Output collected beyond this goes out at once, so a long run without a blocking
// point does not hold an unbounded buffer.
constexpr std::size_t spillSize = 64 * 1024;

std::string csi(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

// Cursor Position with the parameters that are 1 left out: "ESC[H", "ESC[5H", "ESC[;7H".
std::string cup(Position at) {
  std::string s = "\x1b[";
  if (at.row != 1) s += std::to_string(at.row);
  if (at.column != 1) s += ";" + std::to_string(at.column);
  return s + "H";
}

}  // namespace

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

TerminalDisplay::TerminalDisplay(TerminalSink& sink, Geometry geometry, Position cursor,
                                 int terminalColumns, DisplayFeatures features)
    : sink_(sink),
      geometry_(geometry),
      features_(features),
      terminalColumns_(terminalColumns > 0 ? terminalColumns : geometry.columns),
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
  return cells_[static_cast<std::size_t>((row - 1) * geometry_.columns + (column - 1))];
}

Cell TerminalDisplay::cellAt(Position at) const {
  if (!onScreen(at)) return Cell{' ', startAttribute};
  return cells_[static_cast<std::size_t>((at.row - 1) * geometry_.columns + (at.column - 1))];
}

// A move made of line feeds or Cursor Up and column steps, where the terminal's state
// allows one: line feeds only when none of them meets the bottom of the scroll region
// (it would scroll), and from past the last column only after a carriage return or
// with an absolute column.
std::optional<std::string> TerminalDisplay::relativeMove(Position from, Position to) const {
  bool past = from.column > geometry_.columns;
  std::string s;
  int column = from.column;
  if (to.row < from.row) {
    // Cursor Up stops at the region's top when it starts inside the region.
    if (!terminalRegion_ || (from.row >= terminalRegion_->top && to.row < terminalRegion_->top)) {
      return std::nullopt;
    }
    s = csi(from.row - to.row, 'A');
  } else if (to.row > from.row) {
    if (!terminalRegion_) return std::nullopt;
    if (terminalRegion_->bottom >= from.row && terminalRegion_->bottom < to.row) {
      return std::nullopt;
    }
    if (past || to.column == 1) {
      s += '\r';
      column = 1;
      past = false;
    }
    s.append(static_cast<std::size_t>(to.row - from.row), '\n');
  }
  if (column == to.column && !past) return s;
  if (to.column == 1) return s + '\r';
  std::string absolute = csi(to.column, 'G');
  if (past) return s + absolute;
  std::string step = to.column > column ? csi(to.column - column, 'C')
                     : column - to.column <= 3
                         ? std::string(static_cast<std::size_t>(column - to.column), '\b')
                         : csi(column - to.column, 'D');
  return s + (step.size() < absolute.size() ? step : absolute);
}

void TerminalDisplay::moveTo(Position at) {
  if (terminalCursor_ == at) return;
  std::string move = cup(at);
  if (terminalCursor_) {
    std::optional<std::string> relative = relativeMove(*terminalCursor_, at);
    if (relative && relative->size() < move.size()) move = *relative;
  }
  out_ += move;
  terminalCursor_ = at;
}

void TerminalDisplay::useAttribute(Attribute attribute) {
  if (terminalAttribute_ == attribute) return;
  out_ += terminalAttribute_ ? sgrChange(*terminalAttribute_, attribute, features_.colours)
                             : sgrFor(attribute, features_.colours);
  terminalAttribute_ = attribute;
  terminalDefaultColours_ = false;
}

// Setting the region homes the terminal's cursor.
void TerminalDisplay::useRegion(Region region) {
  if (terminalRegion_ == region) return;
  if (region == Region{1, geometry_.rows}) {
    out_ += "\x1b[r";
  } else {
    out_ += "\x1b[" + std::to_string(region.top) + ";" + std::to_string(region.bottom) + "r";
  }
  terminalRegion_ = region;
  terminalCursor_ = Position{1, 1};
}

void TerminalDisplay::showCursor(bool visible) {
  if (terminalVisible_ == visible) return;
  out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
  terminalVisible_ = visible;
}

// The terminal's cursor as the display's: placed, shaped and shown, or hidden.
void TerminalDisplay::settleCursor() {
  if (shapeSet_ && shape_ == CursorShape::Hidden) {
    showCursor(false);
    return;
  }
  if (placed_ || terminalCursor_) moveTo(cursor_);
  if (!shapeSet_) return;
  if (terminalShape_ != shape_ && features_.cursorShapes) {
    switch (shape_) {
      case CursorShape::HalfBlock:
        out_ += "\x1b[1 q";
        break;
      case CursorShape::Block:
        out_ += "\x1b[2 q";
        break;
      default:
        out_ += "\x1b[3 q";
        break;
    }
    terminalShape_ = shape_;
  }
  showCursor(true);
}

// Pre: the run lies inside the row; the attribute is in use.
void TerminalDisplay::putGlyphs(int row, int column, BytesView text) {
  moveTo({row, column});
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (features_.charset != nullptr) {
      out_ += features_.charset->glyph(byteAt(text, i));
    } else {
      appendUtf8(out_, cp437ToUnicode(byteAt(text, i)));
    }
  }
  // After the last column the terminal waits to wrap (or, when wider, stands past
  // our screen).
  terminalCursor_ = Position{row, column + static_cast<int>(text.size())};
  maybeSpill();
}

// Blanks in the colours in use (background-colour erase). Erasing to the end of the
// line or screen only where that is the end of our screen too.
void TerminalDisplay::eraseRows(int from, int to, int left, int right) {
  bool fullWidth = left == 1 && right == geometry_.columns && terminalColumns_ == geometry_.columns;
  if (fullWidth && from == 1 && to == geometry_.rows) {
    out_ += "\x1b[2J";  // the cursor stays
    return;
  }
  if (fullWidth && to == geometry_.rows) {
    moveTo({from, 1});
    out_ += "\x1b[J";
    return;
  }
  for (int row = from; row <= to; ++row) {
    moveTo({row, left});
    // Erase in Line to its end, or Erase Characters: exactly the cells asked for; the
    // cursor does not move.
    out_ += right == geometry_.columns && terminalColumns_ == geometry_.columns
                ? std::string("\x1b[K")
                : csi(right - left + 1, 'X');
    maybeSpill();
  }
}

void TerminalDisplay::maybeSpill() {
  if (out_.size() < spillSize) return;
  if (shapeSet_ && shape_ == CursorShape::Hidden) showCursor(false);
  sink_.write(out_);
  out_.clear();
}

void TerminalDisplay::setMode(int mode) {
  if ((mode & keepVideoMemory) == 0) {
    fill({1, 1}, {geometry_.rows, geometry_.columns}, ' ', startAttribute);
  }
  moveCursor({1, 1});
}

void TerminalDisplay::moveCursor(Position at) {
  cursor_ = clamp(at);
  placed_ = true;
}

void TerminalDisplay::setCursorShape(CursorShape shape) {
  shape_ = shape;
  shapeSet_ = true;
}

void TerminalDisplay::write(Position at, BytesView text, Attribute attribute) {
  if (!onScreen(at) || text.empty()) return;
  std::size_t room = static_cast<std::size_t>(geometry_.columns - at.column + 1);
  text = text.substr(0, std::min(text.size(), room));
  for (std::size_t i = 0; i < text.size(); ++i) {
    shadow(at.row, at.column + static_cast<int>(i)) = Cell{byteAt(text, i), attribute};
  }
  placed_ = true;
  useAttribute(attribute);
  putGlyphs(at.row, at.column, text);
}

void TerminalDisplay::fill(Position topLeft, Position bottomRight, std::uint8_t character,
                           Attribute attribute) {
  Position from = clamp(topLeft);
  Position to = clamp(bottomRight);
  if (topLeft.row > bottomRight.row || topLeft.column > bottomRight.column) return;
  if (bottomRight.row < 1 || bottomRight.column < 1 || topLeft.row > geometry_.rows ||
      topLeft.column > geometry_.columns) {
    return;
  }
  for (int row = from.row; row <= to.row; ++row) {
    for (int column = from.column; column <= to.column; ++column) {
      shadow(row, column) = Cell{character, attribute};
    }
  }
  placed_ = true;
  useAttribute(attribute);
  if (character == ' ' || character == 0x00) {
    eraseRows(from.row, to.row, from.column, to.column);
    return;
  }
  Bytes run(static_cast<std::size_t>(to.column - from.column + 1), static_cast<char>(character));
  for (int row = from.row; row <= to.row; ++row) putGlyphs(row, from.column, run);
}

void TerminalDisplay::scrollUp(int top, int bottom, Attribute fill) {
  top = std::max(top, 1);
  bottom = std::min(bottom, geometry_.rows);
  if (top > bottom) return;
  for (int row = top; row < bottom; ++row) {
    for (int column = 1; column <= geometry_.columns; ++column) {
      shadow(row, column) = shadow(row + 1, column);
    }
  }
  for (int column = 1; column <= geometry_.columns; ++column)
    shadow(bottom, column) = Cell{' ', fill};

  placed_ = true;
  // The colours are set first so that a terminal's background-colour erase matches.
  useAttribute(fill);
  if (top == bottom) {
    eraseRows(bottom, bottom, 1, geometry_.columns);
    return;
  }
  // A line feed at the bottom of the scroll region scrolls just the region. The
  // region stays set for the next scroll; it is reset before a child runs and at the
  // end (and a fatal signal resets it).
  useRegion({top, bottom});
  if (terminalCursor_ && terminalCursor_->row == bottom) {
    if (terminalCursor_->column > geometry_.columns) {
      out_ += '\r';
      terminalCursor_->column = 1;
    }
  } else {
    moveTo({bottom, 1});
  }
  out_ += '\n';
  maybeSpill();
}

void TerminalDisplay::beep() {
  out_ += '\a';
}

void TerminalDisplay::flush() {
  flushOutput();
  if (flushHook_) flushHook_();
}

void TerminalDisplay::flushOutput() {
  settleCursor();
  if (out_.empty()) return;
  sink_.write(out_);
  out_.clear();
}

// Resets a scroll region the display has set, keeping the cursor where it is (saved
// and restored around the reset, which homes it).
void TerminalDisplay::resetRegion() {
  if (!terminalRegion_ || *terminalRegion_ == Region{1, geometry_.rows}) return;
  if (terminalCursor_) {
    out_ +=
        "\x1b"
        "7\x1b[r\x1b"
        "8";
    terminalRegion_ = Region{1, geometry_.rows};
  } else {
    useRegion({1, geometry_.rows});
  }
}

void TerminalDisplay::useDefaultColours() {
  if (!terminalDefaultColours_) out_ += "\x1b[0m";
  terminalAttribute_.reset();
  terminalDefaultColours_ = true;
}

void TerminalDisplay::handOver() {
  resetRegion();
  useDefaultColours();
  shape_ = CursorShape::Underline;
  shapeSet_ = true;
  placed_ = true;
  flushOutput();
  // The child moves the cursor; the display leaves it where the child puts it.
  terminalCursor_.reset();
  placed_ = false;
}

void TerminalDisplay::takeBack(std::optional<Position> reported) {
  terminalAttribute_.reset();
  terminalCursor_.reset();
  // Handed over without a region; a child that sets one resets it.
  terminalRegion_ = Region{1, geometry_.rows};
  if (!reported) return;
  cursor_ = clamp(*reported);
  if (cursor_ == *reported) terminalCursor_ = cursor_;
}

void TerminalDisplay::redraw() {
  out_.clear();
  // Nothing is known of the terminal any more.
  terminalAttribute_.reset();
  terminalShape_.reset();
  terminalVisible_.reset();
  showCursor(false);
  // Default colours for what lies beyond the screen on a wider terminal.
  out_ += "\x1b[r\x1b[0m\x1b[2J";
  terminalRegion_ = Region{1, geometry_.rows};
  terminalCursor_ = Position{1, 1};
  terminalDefaultColours_ = true;
  placed_ = true;
  for (int row = 1; row <= geometry_.rows; ++row) {
    int column = 1;
    while (column <= geometry_.columns) {
      Attribute attribute = shadow(row, column).attribute;
      Bytes run;
      int end = column;
      while (end <= geometry_.columns && shadow(row, end).attribute == attribute) {
        run += static_cast<char>(shadow(row, end).character);
        ++end;
      }
      useAttribute(attribute);
      putGlyphs(row, column, run);
      column = end;
    }
  }
  // The cursor's shape, place and visibility follow at the flush.
}

void TerminalDisplay::finish() {
  resetRegion();
  useDefaultColours();
  if (placed_ || terminalCursor_) moveTo(cursor_);
  if (features_.cursorShapes) out_ += "\x1b[0 q";
  out_ += "\x1b[?25h";
  terminalShape_.reset();
  terminalVisible_ = true;
  sink_.write(out_);
  out_.clear();
}

}  // namespace pc::host
