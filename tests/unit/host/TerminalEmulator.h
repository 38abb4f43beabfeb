#pragma once
// A terminal emulator (libvterm) to play the display's output on, and the check that
// it shows what a display holds.

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

#include "StringSink.h"
#include "host/Cp437.h"
#include "host/Sgr.h"
#include "pc/Display.h"

namespace pc::host {

// A terminal emulator to play the display's output on.
class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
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
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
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
