#pragma once
// A terminal emulator (libvterm) to play the display's output on, and the check that
// it shows what a display holds.

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StringSink.h"
#include "host/Cp437.h"
#include "host/Sgr.h"
#include "pc/Display.h"

namespace pc::host {

// A terminal emulator to play the display's output on; it keeps the rows scrolled
// off its top.
class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = &Emulator::pushLine,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  // The rows scrolled off the top, oldest first: ASCII ('?' for other characters),
  // trailing blanks left out.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  // A row of the screen the same way.
  std::string rowText(int row) const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_.get(), &rows, &columns);
    std::vector<VTermScreenCell> cells;
    for (int c = 1; c <= columns; ++c) cells.push_back(cell(row, c));
    return textOf(columns, cells.data());
  }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  char32_t character(int row, int column) const {
    char32_t c = cell(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  // The foreground as an SGR colour index 0-15, or -1 for the default.
  int foreground(int row, int column) const {
    VTermScreenCell c = cell(row, column);
    return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
  }
  Position cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
    return {p.row + 1, p.col + 1};
  }

 private:
  static std::string textOf(int columns, const VTermScreenCell* cells) {
    std::string text;
    for (int c = 0; c < columns; ++c) {
      const std::uint32_t ch = cells[c].chars[0];
      text += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    static_cast<Emulator*>(user)->scrollback_.push_back(textOf(columns, cells));
    return 1;
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  std::vector<std::string> scrollback_;
};

inline int sgrIndex(Attribute a) {
  int fg = a & 0x0F;
  return ansiColour(fg) + (fg >= 8 ? 8 : 0);
}

// Every cell of the display as the emulator shows it: the glyph, and for a glyph that
// is not blank its foreground and blink.
inline void expectSameScreen(const Display& d, const Emulator& e, const std::string& step) {
  for (int r = 1; r <= d.rows(); ++r) {
    for (int c = 1; c <= d.columns(); ++c) {
      Cell cell = d.cellAt({r, c});
      char32_t glyph = cell.character == 0 ? U' ' : cp437ToUnicode(cell.character);
      ASSERT_EQ(e.character(r, c), glyph) << step << " at " << r << "," << c;
      if (cell.character != ' ' && cell.character != 0) {
        ASSERT_EQ(e.foreground(r, c), sgrIndex(cell.attribute)) << step << " at " << r << "," << c;
        ASSERT_EQ(e.cell(r, c).attrs.blink != 0, (cell.attribute & 0x80) != 0) << step;
      }
    }
  }
}

}  // namespace pc::host
