#pragma once
// The PC text display on a terminal: a shadow of video memory (so cellAt works)
// written through to the terminal in its own codes (its terminfo description, or the
// built-in xterm set) and glyphs in its character set. Output collects in memory and
// goes out at flushOutput(), which the machine calls at every blocking point (key
// wait, clock wait, child start, program end). What the terminal holds (cursor place,
// colours, scroll region, cursor shape and visibility) is tracked so that each
// operation sends the shortest sequence from there; the cursor's shape and visibility
// are settled only at a flush, since the terminal shows nothing in between.
//
// What a terminal lacks is done another way: a scroll without a scroll region deletes
// and inserts a line, or repaints the rows; an erase without erase codes writes blanks;
// no cursor hiding leaves it shown, no shape code the terminal's own. On a terminal
// that wraps at once when its last column is written (am without xenl), the
// bottom-right cell, which would scroll the screen, is put there by inserting it, or
// left as it is when the terminal cannot insert.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Geometry.h"
#include "host/Sgr.h"
#include "host/TerminalCharset.h"
#include "host/TerminalCodes.h"
#include "host/TerminalSink.h"
#include "pc/Display.h"

namespace pc::host {

// The terminal is smaller than the screen the programs lay out.
struct TerminalTooSmall : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text geometry for a terminal of the given size (0: unknown): 80 columns and its
// rows; 80 by 25 when the size is unknown. Throws TerminalTooSmall for a known size
// below smallestTerminal.
Geometry geometryFor(int terminalColumns, int terminalRows);

// What the display sends.
struct DisplayFeatures {
  // For the built-in set (codes none): its colours and whether it sends cursor shapes
  // (DECSCUSR; without it the terminal's own shape stays).
  Colours colours = Colours::Sixteen;
  bool cursorShapes = true;
  // How the glyphs are encoded; nullptr: UTF-8. Must outlive the display.
  const TerminalCharset* charset = nullptr;
  // The terminal's own codes; none: the built-in set.
  std::optional<TerminalCodes> codes = std::nullopt;
};

class TerminalDisplay : public Display {
 public:
  // The shadow starts blank in attribute 7 with the cursor at cursor; what the
  // terminal shows is left as it is, its cursor too until the display's cursor is
  // moved or something is written. terminalColumns is the terminal's own width (0:
  // the geometry's); on a wider terminal erasing stays within the geometry's columns.
  TerminalDisplay(TerminalSink& sink, Geometry geometry, Position cursor = {1, 1},
                  int terminalColumns = 0, DisplayFeatures features = {});

  // Mode 3 (80 columns) or 1 (40 columns), fixed by the geometry; setMode homes the
  // cursor and, unless keepVideoMemory is set, clears the screen in attribute 7,
  // whatever the mode asked for.
  int mode() const override { return geometry_.columns == 80 ? 3 : 1; }
  void setMode(int mode) override;
  int columns() const override { return geometry_.columns; }
  int rows() const override { return geometry_.rows; }
  Position cursor() const override { return cursor_; }
  void moveCursor(Position at) override;
  CursorShape cursorShape() const override { return shape_; }
  void setCursorShape(CursorShape shape) override;
  Cell cellAt(Position at) const override;
  // Every cell, row after row (what cellAt gives, without a call a cell).
  const std::vector<Cell>& cells() const { return cells_; }
  // Cells outside the screen are left out.
  void write(Position at, BytesView text, Attribute attribute) override;
  void fill(Position topLeft, Position bottomRight, std::uint8_t character,
            Attribute attribute) override;
  void scrollUp(int top, int bottom, Attribute fill) override;
  void beep() override;
  // flushOutput(), then the flush hook (the machine pumps keyboard input there).
  void flush() override;

  // Sends everything collected so far, with the terminal's cursor put at the display's
  // cursor when it is visible.
  void flushOutput();
  void setFlushHook(std::function<void()> hook) { flushHook_ = std::move(hook); }

  // The terminal as the program finds it at start: its cursor at reported (clamped
  // to the screen) when known, its colours unknown, no scroll region.
  void takeBack(std::optional<Position> reported);
  // Paints the whole screen again from the shadow, the cursor's shape and place
  // included, over whatever the terminal shows now (after the process was stopped
  // and the shell used the terminal). Output not yet sent is superseded by it.
  void redraw();
  // At the program's end: default colours, the terminal's own cursor shape, the
  // cursor shown at the display's cursor, everything flushed.
  void finish();

 private:
  struct Region {
    int top;
    int bottom;
    friend bool operator==(const Region&, const Region&) = default;
  };

  bool onScreen(Position at) const;
  Position clamp(Position at) const;
  Cell& shadow(int row, int column);
  void moveTo(Position at);
  std::optional<std::string> relativeMove(Position from, Position to) const;
  std::optional<std::string> columnMove(int from, bool past, int to) const;
  void useAttribute(Attribute attribute);
  void useRegion(Region region);
  void resetRegion();
  // The terminal's default colours, sent unless it has them already.
  void useDefaultColours();
  void settleCursor();
  void showCursor(bool visible);
  // Appends the code; a code that sets attributes on its way leaves them unknown.
  void emit(TerminalCodes::Code code, int first = 0, int second = 0, int affected = 1);
  void appendGlyph(std::uint8_t b);
  // Where the terminal's cursor stands after a write that ended in column last.
  std::optional<Position> afterWrite(int row, int last) const;
  void putGlyphs(int row, int column, BytesView text, Attribute attribute);
  // The bottom-right cell on a terminal that would scroll when it is written.
  void putCorner();
  // Whether writing the bottom-right cell would scroll the terminal's screen.
  bool scrollsAtCorner() const;
  // Row row from the shadow, columns from to to.
  void repaint(int row, int from, int to);
  // Blanks in attribute (in use already).
  void eraseRows(int from, int to, int left, int right, Attribute attribute);
  void eraseInRow(int row, int left, int right, Attribute attribute);
  void scrollByRegion(int top, int bottom);
  void scrollByLines(int top, int bottom);
  void maybeSpill();

  TerminalSink& sink_;
  Geometry geometry_;
  DisplayFeatures features_;
  TerminalCodes codes_;
  int terminalColumns_;
  std::vector<Cell> cells_;
  Position cursor_;
  CursorShape shape_ = CursorShape::Underline;
  // Whether the terminal's cursor is to follow cursor_ at a flush: not before the
  // display has moved it or written, so that the terminal's own place survives (the
  // machine reads it back at start and after a child).
  bool placed_ = false;
  // Whether the program has set a cursor shape; until then the terminal's is left.
  bool shapeSet_ = false;
  std::function<void()> flushHook_;

  std::string out_;
  // What the terminal is known to hold; none when unknown. A cursor column of
  // columns + 1 means past the last column (the terminal waits to wrap there).
  std::optional<Position> terminalCursor_;
  std::optional<Attribute> terminalAttribute_;
  // The terminal's colours are its defaults (set at the hand-over to a child and not
  // changed by the display since).
  bool terminalDefaultColours_ = false;
  std::optional<Region> terminalRegion_;
  std::optional<CursorShape> terminalShape_;  // Underline, HalfBlock or Block
  std::optional<bool> terminalVisible_;
};

}  // namespace pc::host
