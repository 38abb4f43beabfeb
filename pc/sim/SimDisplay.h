#pragma once
// Text video memory in an array, with helpers for tests to read it back.

#include <functional>
#include <string>
#include <vector>

#include "pc/Display.h"

namespace pc::sim {

class EventLog;

class SimDisplay : public Display {
 public:
  explicit SimDisplay(EventLog& log, int columns = 80, int rows = 25);

  int mode() const override { return mode_; }
  void setMode(int mode) override;
  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  Position cursor() const override { return cursor_; }
  void moveCursor(Position at) override;
  CursorShape cursorShape() const override { return shape_; }
  void setCursorShape(CursorShape shape) override;
  Cell cellAt(Position at) const override;
  void write(Position at, BytesView text, Attribute attribute) override;
  void fill(Position topLeft, Position bottomRight, std::uint8_t character,
            Attribute attribute) override;
  void scrollUp(int top, int bottom, Attribute fill) override;
  void beep() override;
  void flush() override {}

  // Test helpers.
  // The characters of row r (1-based), trailing blanks kept.
  std::string rowText(int r) const;
  // Row r with trailing blanks removed.
  std::string trimmedRow(int r) const;
  // The attributes of row r as one byte a cell.
  std::vector<Attribute> rowAttributes(int r) const;
  // All rows, trimmed, joined with '\n' (trailing empty rows dropped).
  std::string screenText() const;
  int beeps() const { return beeps_; }
  int writeCalls() const { return writeCalls_; }
  // Fills the screen with a pattern so tests can see what a program leaves alone.
  void setCell(Position at, Cell cell);
  void setStartMode(int mode) { mode_ = mode; }
  // Called after every write with its place and text, so a test can act (press a
  // key, say) at an exact point of a program's output.
  std::function<void(Position at, BytesView text)> afterWrite;

 private:
  Cell& at(int row, int column);
  EventLog& log_;
  int columns_;
  int rows_;
  int mode_ = 3;
  Position cursor_{1, 1};
  CursorShape shape_ = CursorShape::Underline;
  std::vector<Cell> cells_;
  int beeps_ = 0;
  int writeCalls_ = 0;
};

}  // namespace pc::sim
