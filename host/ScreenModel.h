#pragma once
// A terminal model of the PC screen a child writes on (libvterm): it interprets the
// child's output, so that every cell and the cursor are known without asking the
// real terminal. Its cells read back as code page 437 characters and PC attributes.

#include <cstddef>
#include <memory>
#include <vector>

#include "host/Geometry.h"
#include "host/TerminalCharset.h"
#include "host/TerminalDisplay.h"
#include "pc/Display.h"

struct VTerm;
struct VTermScreen;

namespace pc::host {

class ScreenModel {
 public:
  // charset: how the child's bytes are encoded (the terminal's character set;
  // nullptr: UTF-8). Must outlive the model.
  ScreenModel(Geometry size, const TerminalCharset* charset);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Starts afresh, showing what display holds, its cursor where the display's is,
  // visible, in the terminal's initial modes; nothing damaged.
  void seed(const TerminalDisplay& display);
  // The display now shows what the model holds (everything the child changed is
  // drawn): the next seed writes into the model only what the display changes after.
  void drawnOn(const TerminalDisplay& display);
  // The child's output.
  void feed(const char* bytes, std::size_t size);

  // Rows top to bottom (1-based) moved up by count, as the child scrolled them. A
  // scroll from the top of the screen pushes rows off it: those, oldest first, as
  // they were when they left (count of them; none for a scroll below the top).
  struct Scroll {
    int top;
    int bottom;
    int count;
    std::vector<std::vector<Cell>> pushedOff;
  };
  // What changed since the last take: the scrolls in order, then the rows whose
  // cells may differ from before (after the scrolls; the rows scrolled in count).
  struct Changes {
    std::vector<Scroll> scrolls;
    std::vector<bool> rows;  // index row - 1
    int bells = 0;
  };
  Changes takeChanges();

  Cell cellAt(Position at) const;
  // The cells of a row, left to right.
  std::vector<Cell> rowAt(int row) const;
  Position cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  // What a cell the display holds reads back as once seeded into the model: the
  // characters and attributes the model cannot tell apart compare equal this way.
  Cell asSeeded(Cell cell) const;

  Geometry size() const { return size_; }

 private:
  struct Callbacks;
  void appendChild(std::string& out, const char* bytes, std::size_t size) const;
  // Rows top to bottom moved up by count: the marks of changed rows move with them.
  void scrolled(int top, int bottom, int count);

  Geometry size_;
  const TerminalCharset* charset_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  Changes changes_;
  std::vector<std::vector<Cell>> pushing_;  // rows pushed off by the scroll in progress
  bool cursorVisible_ = true;
  std::vector<std::uint8_t> seededCharacter_;  // per code page 437 byte
  // What the display showed when it last matched the model, row by row; empty
  // before the first seed.
  std::vector<Cell> shown_;
};

}  // namespace pc::host
