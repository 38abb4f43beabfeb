#include "TerminalBytes.h"

#include <vterm.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

struct Colours {
  int foreground = -1;  // -1 the terminal's default, 0-255 a palette index, -2 direct colour
  int background = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  // The colour a blank shows.
  int paper() const { return reverse ? foreground : background; }
  friend bool operator==(const Colours&, const Colours&) = default;
};

struct ShownCell {
  std::string text;  // the character in UTF-8; empty for a blank
  Colours colours;
};
using ShownRow = std::vector<ShownCell>;

int colourOf(const VTermColor& colour, bool isDefault) {
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

ShownCell shownCell(const VTermScreenCell& cell) {
  ShownCell shown;
  const std::uint32_t first = cell.chars[0];
  if (first != 0 && first != ' ' && first != static_cast<std::uint32_t>(-1)) {
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) {
      appendUtf8(shown.text, cell.chars[k]);
    }
  }
  shown.colours.foreground = colourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  shown.colours.background = colourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  shown.colours.blink = cell.attrs.blink != 0;
  shown.colours.bold = cell.attrs.bold != 0;
  shown.colours.reverse = cell.attrs.reverse != 0;
  return shown;
}

// One SGR parameter for a colour: 30-37 and 90-97 (or 40-47 and 100-107), else the
// 256-colour form; nothing for the default.
std::string colourParameter(int colour, int base) {
  std::string parameter;
  if (colour == -1) return parameter;
  parameter += ';';
  if (colour >= 0 && colour < 8) {
    parameter += std::to_string(base + colour);
  } else if (colour >= 8 && colour < 16) {
    parameter += std::to_string(base + 60 + colour - 8);
  } else {
    parameter += std::to_string(base + 8);
    parameter += ";5;";
    parameter += std::to_string(colour < 0 ? 0 : colour);
  }
  return parameter;
}

// The length of one complete SGR for the colours, whatever the terminal held:
// "ESC [ 0 ; 97 ; 40 m", or "ESC [ 0 m" for the defaults.
std::size_t completeSgr(const Colours& to) {
  std::string sgr = "\x1b[0" + colourParameter(to.foreground, 30) +
                    colourParameter(to.background, 40) + (to.bold ? ";1" : "") +
                    (to.blink ? ";5" : "") + (to.reverse ? ";7" : "") + "m";
  return sgr.size();
}

// A cursor move over n blanks (ESC [ n C).
std::size_t cursorForward(std::size_t n) {
  return 3 + (n == 1 ? 0 : std::to_string(n).size());
}

// The floor of the rows shown, given in reading order.
class FloorCounter {
 public:
  explicit FloorCounter(ByteCount& count) : count_(count) {}

  void addRow(const ShownRow& row, bool lineEnd) {
    auto last =
        std::find_if(row.rbegin(), row.rend(), [](const ShownCell& c) { return !c.text.empty(); });
    std::size_t blanks = 0;
    std::string text;
    for (auto cell = row.begin(); cell != last.base(); ++cell) {
      if (cell->text.empty()) {
        if (cell->colours.paper() != current_.paper()) change(cell->colours);
        ++blanks;
        text += ' ';
        continue;
      }
      count_.textBytes += std::min(blanks, cursorForward(blanks));
      blanks = 0;
      if (!(cell->colours == current_)) change(cell->colours);
      count_.textBytes += cell->text.size();
      text += cell->text;
    }
    count_.rows.push_back(std::move(text));
    if (lineEnd) count_.lineEnds += 2;
    ++count_.rowsShown;
  }

 private:
  void change(const Colours& to) {
    ++count_.colourChanges;
    count_.sgrAllowance += completeSgr(to);
    current_ = to;
  }

  ByteCount& count_;
  Colours current_;
};

bool anyText(const ShownRow& row) {
  return std::any_of(row.begin(), row.end(), [](const ShownCell& c) { return !c.text.empty(); });
}

// The capture read through libvterm: what scrolls off the top and what erases take
// away go to the counter as it happens, the final screen at the end.
class ShownText {
 public:
  ShownText(int rows, int columns, FloorCounter& counter)
      : rows_(rows),
        columns_(columns),
        counter_(counter),
        vt_(vterm_new(rows, columns), vterm_free) {
    if (!vt_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = &ShownText::pushLine,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // libvterm 0.1.4 leaves the screen buffers uninitialised until a reset.
    vterm_screen_reset(screen_, 1);
  }

  void feed(std::string_view bytes) {
    if (bytes.empty()) return;
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  // An erasing sequence: the characters it takes away, row by row from the first
  // row it touches to the last.
  void feedErase(std::string_view sequence) {
    const std::vector<ShownRow> before = snapshot();
    feed(sequence);
    const std::vector<ShownRow> after = snapshot();
    std::vector<ShownRow> lost(before.size());
    int first = -1;
    int last = -1;
    for (std::size_t r = 0; r < before.size(); ++r) {
      lost[r] = before[r];
      for (std::size_t c = 0; c < lost[r].size(); ++c) {
        if (!after[r][c].text.empty()) lost[r][c].text.clear();
      }
      if (!anyText(lost[r])) continue;
      if (first < 0) first = static_cast<int>(r);
      last = static_cast<int>(r);
    }
    for (int r = first; r >= 0 && r <= last; ++r) {
      counter_.addRow(lost[static_cast<std::size_t>(r)], true);
    }
  }

  void finish() {
    const std::vector<ShownRow> rows = snapshot();
    auto last = std::find_if(rows.rbegin(), rows.rend(), anyText);
    for (auto row = rows.begin(); row != last.base(); ++row) {
      counter_.addRow(*row, row + 1 != last.base());
    }
  }

 private:
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    ShownRow row;
    for (int c = 0; c < columns; ++c) row.push_back(shownCell(cells[c]));
    static_cast<ShownText*>(user)->counter_.addRow(row, true);
    return 1;
  }

  std::vector<ShownRow> snapshot() const {
    std::vector<ShownRow> rows(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        rows[static_cast<std::size_t>(r)].push_back(shownCell(cell));
      }
    }
    return rows;
  }

  int rows_;
  int columns_;
  FloorCounter& counter_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

// Whether a control sequence ending in final takes characters off the screen:
// erase in display or line, erase or delete characters, delete lines.
bool erases(char final) {
  return final == 'J' || final == 'K' || final == 'X' || final == 'P' || final == 'M';
}

}  // namespace

ByteCount countBytes(std::string_view capture, int rows, int columns) {
  ByteCount count;
  count.sent = capture.size();
  FloorCounter counter(count);
  ShownText shown(rows, columns, counter);
  std::size_t fed = 0;
  for (std::size_t at = capture.find("\x1b["); at != std::string_view::npos;
       at = capture.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < capture.size() && !(static_cast<unsigned char>(capture[end]) >= 0x40 &&
                                     static_cast<unsigned char>(capture[end]) <= 0x7e)) {
      ++end;
    }
    if (end >= capture.size()) break;
    if (!erases(capture[end])) continue;
    shown.feed(capture.substr(fed, at - fed));
    shown.feedErase(capture.substr(at, end + 1 - at));
    fed = end + 1;
  }
  shown.feed(capture.substr(fed));
  shown.finish();
  return count;
}

}  // namespace bench
