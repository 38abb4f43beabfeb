#include "host/TerminalDisplay.h"

#include <algorithm>

#include "contract/Expects.h"
#include "host/Cp437.h"
#include "host/Sgr.h"

namespace pc::host {
namespace {

using Code = TerminalCodes::Code;

constexpr Attribute startAttribute = 0x07;
// Output collected beyond this goes out at once, so a long run without a blocking
// point does not hold an unbounded buffer.
constexpr std::size_t spillSize = 64 * 1024;

TerminalCodes codesFor(const DisplayFeatures& features) {
  return features.codes ? *features.codes
                        : TerminalCodes::builtIn(features.colours, features.cursorShapes);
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
      codes_(codesFor(features)),
      terminalColumns_(terminalColumns > 0 ? terminalColumns : geometry.columns),
      cells_(static_cast<std::size_t>(geometry.columns * geometry.rows), Cell{' ', startAttribute}),
      cursor_(clamp(cursor)) {
  // A terminal without scroll regions has none set.
  if (!codes_.has(Code::ScrollRegion)) terminalRegion_ = Region{1, geometry_.rows};
}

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
    const std::optional<std::string> up = codes_.up(from.row - to.row);
    if (!up) return std::nullopt;
    s = *up;
  } else if (to.row > from.row) {
    if (!terminalRegion_) return std::nullopt;
    if (terminalRegion_->bottom >= from.row && terminalRegion_->bottom < to.row) {
      return std::nullopt;
    }
    const std::optional<std::string> down = codes_.down(to.row - from.row);
    if (!down) return std::nullopt;
    if (past || to.column == 1) {
      if (!codes_.has(Code::CarriageReturn)) return std::nullopt;
      s += codes_.get(Code::CarriageReturn);
      column = 1;
      past = false;
    }
    s += *down;
  }
  const std::optional<std::string> along = columnMove(column, past, to.column);
  if (!along) return std::nullopt;
  return s + *along;
}

// Along the row from column from (past: beyond the last column) to column to: a
// carriage return to the first column, else the shorter of the steps and the
// absolute column (the absolute one when they are as long, and the only one from
// past the last column).
std::optional<std::string> TerminalDisplay::columnMove(int from, bool past, int to) const {
  if (from == to && !past) return std::string();
  if (to == 1 && codes_.has(Code::CarriageReturn)) return codes_.get(Code::CarriageReturn);
  std::optional<std::string> absolute = codes_.column(to);
  if (past) return absolute;
  std::optional<std::string> step = to > from ? codes_.right(to - from) : codes_.left(from - to);
  if (!step || (absolute && absolute->size() <= step->size())) return absolute;
  return step;
}

void TerminalDisplay::moveTo(Position at) {
  if (terminalCursor_ == at) return;
  std::string move = codes_.cursorAddress(at);
  if (terminalCursor_) {
    std::optional<std::string> relative = relativeMove(*terminalCursor_, at);
    if (relative && relative->size() < move.size()) move = *relative;
  }
  out_ += move;
  terminalCursor_ = at;
}

void TerminalDisplay::useAttribute(Attribute attribute) {
  if (terminalAttribute_ == attribute) return;
  out_ += terminalAttribute_ ? sgrChange(*terminalAttribute_, attribute, codes_)
                             : sgrFor(attribute, codes_);
  terminalAttribute_ = attribute;
  terminalDefaultColours_ = false;
}

// Pre: the terminal has scroll regions.
void TerminalDisplay::useRegion(Region region) {
  KV_EXPECTS(codes_.has(Code::ScrollRegion));
  if (terminalRegion_ == region) return;
  out_ += codes_.scrollRegion(region.top, region.bottom, geometry_.rows).value_or("");
  terminalRegion_ = region;
  if (codes_.regionHomes()) {
    terminalCursor_ = Position{1, 1};
  } else {
    terminalCursor_.reset();
  }
}

// Without the codes to hide and show it, the cursor stays as it is.
void TerminalDisplay::showCursor(bool visible) {
  if (terminalVisible_ == visible) return;
  out_ += codes_.get(visible ? Code::ShowCursor : Code::HideCursor);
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
  if (terminalShape_ != shape_ && codes_.cursorShapes()) {
    // DECSCUSR: 1 blinking block, 2 steady block, 3 blinking underline.
    const int number = shape_ == CursorShape::HalfBlock ? 1 : shape_ == CursorShape::Block ? 2 : 3;
    out_ += codes_.get(Code::CursorShape, number);
    terminalShape_ = shape_;
  }
  showCursor(true);
}

void TerminalDisplay::emit(Code code, int first, int second, int affected) {
  out_ += codes_.get(code, first, second, affected);
  if (codes_.resetsAttributes(code)) {
    terminalAttribute_.reset();
    terminalDefaultColours_ = false;
  }
}

void TerminalDisplay::appendGlyph(std::uint8_t b) {
  if (features_.charset != nullptr) {
    out_ += features_.charset->glyph(b);
  } else {
    appendUtf8(out_, cp437ToUnicode(b));
  }
}

// After the last column the terminal waits to wrap (or, when wider, stands past our
// screen) as a column of columns + 1; one that wraps at once is on the next row
// already; one without margins keeps its cursor where it may.
std::optional<Position> TerminalDisplay::afterWrite(int row, int last) const {
  if (last < geometry_.columns) return Position{row, last + 1};
  if (terminalColumns_ > geometry_.columns || (codes_.autoMargins() && codes_.wrapsLate())) {
    return Position{row, geometry_.columns + 1};
  }
  if (codes_.autoMargins()) return Position{row + 1, 1};
  return std::nullopt;
}

bool TerminalDisplay::scrollsAtCorner() const {
  return codes_.autoMargins() && !codes_.wrapsLate() && terminalColumns_ == geometry_.columns;
}

// Pre: the run lies inside the row.
void TerminalDisplay::putGlyphs(int row, int column, BytesView text, Attribute attribute) {
  const int last = column + static_cast<int>(text.size()) - 1;
  KV_EXPECTS(row >= 1 && row <= geometry_.rows && column >= 1 && last <= geometry_.columns);
  useAttribute(attribute);
  const bool corner = row == geometry_.rows && last == geometry_.columns && scrollsAtCorner();
  if (corner) text = text.substr(0, text.size() - 1);
  if (!text.empty()) {
    moveTo({row, column});
    for (std::size_t i = 0; i < text.size(); ++i) appendGlyph(byteAt(text, i));
    terminalCursor_ = afterWrite(row, column + static_cast<int>(text.size()) - 1);
  }
  if (corner) putCorner();
  maybeSpill();
}

// The corner's glyph goes in one column to the left, and the cell before it is then
// inserted in front of it, which pushes it into the corner without a wrap. A terminal
// that cannot insert keeps what its corner shows.
void TerminalDisplay::putCorner() {
  const int rows = geometry_.rows;
  const int columns = geometry_.columns;
  const bool insertMode = codes_.has(Code::EnterInsert) && codes_.has(Code::ExitInsert);
  if (columns < 2 || (!insertMode && !codes_.has(Code::InsertCharacter))) return;
  const Cell corner = shadow(rows, columns);
  const Cell before = shadow(rows, columns - 1);
  useAttribute(corner.attribute);
  moveTo({rows, columns - 1});
  appendGlyph(corner.character);
  terminalCursor_ = Position{rows, columns};
  moveTo({rows, columns - 1});
  useAttribute(before.attribute);
  out_ += codes_.get(insertMode ? Code::EnterInsert : Code::InsertCharacter);
  appendGlyph(before.character);
  if (insertMode) out_ += codes_.get(Code::ExitInsert);
  terminalCursor_ = Position{rows, columns};
}

void TerminalDisplay::repaint(int row, int from, int to) {
  int column = from;
  while (column <= to) {
    const Attribute attribute = shadow(row, column).attribute;
    Bytes run;
    int end = column;
    while (end <= to && shadow(row, end).attribute == attribute) {
      run += static_cast<char>(shadow(row, end).character);
      ++end;
    }
    putGlyphs(row, column, run, attribute);
    column = end;
  }
}

// Blanks in the colours in use (background-colour erase). Erasing to the end of the
// line or screen only where that is the end of our screen too.
void TerminalDisplay::eraseRows(int from, int to, int left, int right, Attribute attribute) {
  const bool fullWidth =
      left == 1 && right == geometry_.columns && terminalColumns_ == geometry_.columns;
  if (fullWidth && from == 1 && to == geometry_.rows && codes_.has(Code::Clear)) {
    emit(Code::Clear, 0, 0, geometry_.rows);
    if (codes_.clearHomes()) terminalCursor_ = Position{1, 1};
    return;
  }
  if (fullWidth && to == geometry_.rows && codes_.has(Code::EraseScreen)) {
    moveTo({from, 1});
    emit(Code::EraseScreen, 0, 0, to - from + 1);
    return;
  }
  for (int row = from; row <= to; ++row) {
    eraseInRow(row, left, right, attribute);
    maybeSpill();
  }
}

// Erase in Line to its end, or Erase Characters: exactly the cells asked for; the
// cursor does not move. Without either, blanks are written.
void TerminalDisplay::eraseInRow(int row, int left, int right, Attribute attribute) {
  const bool toEnd = right == geometry_.columns && terminalColumns_ == geometry_.columns;
  if (toEnd && codes_.has(Code::EraseLine)) {
    moveTo({row, left});
    emit(Code::EraseLine);
  } else if (codes_.has(Code::EraseCharacters)) {
    moveTo({row, left});
    emit(Code::EraseCharacters, right - left + 1);
  } else {
    putGlyphs(row, left, Bytes(static_cast<std::size_t>(right - left + 1), ' '), attribute);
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
  putGlyphs(at.row, at.column, text, attribute);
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
    eraseRows(from.row, to.row, from.column, to.column, attribute);
    return;
  }
  Bytes run(static_cast<std::size_t>(to.column - from.column + 1), static_cast<char>(character));
  for (int row = from.row; row <= to.row; ++row) putGlyphs(row, from.column, run, attribute);
}

void TerminalDisplay::scrollUp(int top, int bottom, Attribute fill) {
  top = std::max(top, 1);
  bottom = std::min(bottom, geometry_.rows);
  if (top > bottom) return;
  // The rows are contiguous in the shadow: one move of the block below the top row.
  const auto rowStart = [this](int row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>((row - 1) * geometry_.columns);
  };
  std::copy(rowStart(top + 1), rowStart(bottom + 1), rowStart(top));
  std::fill(rowStart(bottom), rowStart(bottom + 1), Cell{' ', fill});

  placed_ = true;
  // The colours are set first so that a terminal's background-colour erase matches.
  useAttribute(fill);
  if (top == bottom) {
    eraseRows(bottom, bottom, 1, geometry_.columns, fill);
  } else if (codes_.has(Code::ScrollRegion)) {
    scrollByRegion(top, bottom);
  } else if (codes_.has(Code::DeleteLine) &&
             (bottom == geometry_.rows || codes_.has(Code::InsertLine))) {
    scrollByLines(top, bottom);
  } else {
    for (int row = top; row <= bottom; ++row) repaint(row, 1, geometry_.columns);
  }
  maybeSpill();
}

// A line feed at the bottom of the scroll region scrolls just the region. The region
// stays set for the next scroll; it is reset before a child runs and at the end (and
// a fatal signal resets it).
void TerminalDisplay::scrollByRegion(int top, int bottom) {
  useRegion({top, bottom});
  // On the bottom row the line feed keeps the column; from past the last column a
  // carriage return comes first.
  if (!terminalCursor_ || terminalCursor_->row != bottom ||
      terminalCursor_->column > geometry_.columns) {
    moveTo({bottom, 1});
  }
  out_ += codes_.has(Code::ScrollForward) ? codes_.get(Code::ScrollForward) : std::string("\n");
}

// Without a scroll region: the region's top row deleted, which pulls up everything
// below it, and a blank row inserted at its bottom, which pushes the rows below the
// region back down (not needed when the region reaches the bottom of the screen).
// Where the terminal leaves its cursor after either is its own.
void TerminalDisplay::scrollByLines(int top, int bottom) {
  moveTo({top, 1});
  emit(Code::DeleteLine);
  terminalCursor_.reset();
  if (bottom == geometry_.rows) return;
  moveTo({bottom, 1});
  emit(Code::InsertLine);
  terminalCursor_.reset();
}

void TerminalDisplay::beep() {
  out_ += codes_.has(Code::Bell) ? codes_.get(Code::Bell) : std::string("\a");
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
// and restored around the reset, after which its place is not known otherwise).
void TerminalDisplay::resetRegion() {
  if (!terminalRegion_ || *terminalRegion_ == Region{1, geometry_.rows}) return;
  if (terminalCursor_ && codes_.has(Code::SaveCursor) && codes_.has(Code::RestoreCursor)) {
    out_ += codes_.get(Code::SaveCursor) +
            codes_.scrollRegion(1, geometry_.rows, geometry_.rows).value_or("") +
            codes_.get(Code::RestoreCursor);
    terminalRegion_ = Region{1, geometry_.rows};
  } else {
    useRegion({1, geometry_.rows});
  }
}

void TerminalDisplay::useDefaultColours() {
  if (!terminalDefaultColours_) out_ += codes_.defaultColours();
  terminalAttribute_.reset();
  terminalDefaultColours_ = true;
}

void TerminalDisplay::takeBack(std::optional<Position> reported) {
  terminalAttribute_.reset();
  terminalCursor_.reset();
  // A terminal is found without a region.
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
  terminalCursor_.reset();
  showCursor(false);
  if (const auto region = codes_.scrollRegion(1, geometry_.rows, geometry_.rows)) {
    out_ += *region;
    if (codes_.regionHomes()) terminalCursor_ = Position{1, 1};
  }
  terminalRegion_ = Region{1, geometry_.rows};
  // Default colours for what lies beyond the screen on a wider terminal.
  out_ += codes_.defaultColours();
  terminalDefaultColours_ = true;
  if (codes_.has(Code::Clear)) {
    emit(Code::Clear, 0, 0, geometry_.rows);
    if (codes_.clearHomes()) terminalCursor_ = Position{1, 1};
  }
  placed_ = true;
  for (int row = 1; row <= geometry_.rows; ++row) repaint(row, 1, geometry_.columns);
  // The cursor's shape, place and visibility follow at the flush.
}

void TerminalDisplay::finish() {
  resetRegion();
  useDefaultColours();
  if (placed_ || terminalCursor_) moveTo(cursor_);
  out_ += codes_.terminalShape() + codes_.get(Code::ShowCursor);
  terminalShape_.reset();
  terminalVisible_ = true;
  sink_.write(out_);
  out_.clear();
}

}  // namespace pc::host
