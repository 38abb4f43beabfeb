#include "host/ScreenModel.h"

#include <vterm.h>

#include <algorithm>
#include <string>
#include <utility>

#include "contract/Expects.h"
#include "host/Cp437.h"
#include "host/Sgr.h"

namespace pc::host {
namespace {

// The PC colour (0-7) of ANSI colour 0-7: ansiColour swaps red and blue, and so is
// its own inverse.
int pcColour(int ansi) {
  return ansiColour(ansi);
}

// The nearest of the 16 PC colours to a colour given as red, green and blue.
int nearestPcColour(const VTermColor& rgb) {
  const int bright = rgb.rgb.red > 0xC0 || rgb.rgb.green > 0xC0 || rgb.rgb.blue > 0xC0 ? 8 : 0;
  const int ansi =
      (rgb.rgb.red > 0x60 ? 1 : 0) | (rgb.rgb.green > 0x60 ? 2 : 0) | (rgb.rgb.blue > 0x60 ? 4 : 0);
  if (ansi == 0 && (rgb.rgb.red | rgb.rgb.green | rgb.rgb.blue) > 0x30) return 8;  // dark grey
  return pcColour(ansi) | bright;
}

// A PC colour 0-15 for a model colour; fallback for the default colour.
int pcColourOf(const VTermColor& colour, bool defaultColour, int fallback, bool bold) {
  if (defaultColour) return fallback | (bold ? 8 : 0);
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 8) return pcColour(index) | (bold ? 8 : 0);
    if (index < 16) return pcColour(index - 8) | 8;
    return 7;  // the 256-colour cube is beyond the PC palette: plain white
  }
  return nearestPcColour(colour);
}

std::string sgrOf(Attribute attribute) {
  const int foreground = attribute & 0x0F;
  std::string s = "\x1b[0;";
  s += std::to_string((foreground >= 8 ? 90 : 30) + ansiColour(foreground & 7));
  s += ';';
  s += std::to_string(40 + ansiColour((attribute >> 4) & 7));
  if ((attribute & 0x80) != 0) s += ";5";
  s += 'm';
  return s;
}

void appendGlyph(std::string& out, std::uint8_t character) {
  const char32_t c = character == 0 ? U' ' : cp437ToUnicode(character);
  appendUtf8(out, c);
}

std::uint8_t cp437Of(char32_t c) {
  if (c == 0 || c == static_cast<char32_t>(-1)) return ' ';
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  return unicodeToCp437(c).value_or('?');
}

// A model cell as the PC shows it: a code page 437 character and an attribute.
Cell pcCell(const VTermScreenCell& cell) {
  const std::uint8_t character = cell.width > 1 ? '?' : cp437Of(cell.chars[0]);
  const bool bold = cell.attrs.bold != 0;
  int foreground = pcColourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7, bold);
  int background = pcColourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0, false) & 7;
  if (cell.attrs.reverse != 0) {
    const int swapped = foreground & 7;
    foreground = background | (foreground & 8);
    background = swapped;
  }
  const int blink = cell.attrs.blink != 0 ? 0x80 : 0;
  return Cell{character, static_cast<Attribute>(blink | background << 4 | foreground)};
}

}  // namespace

struct ScreenModel::Callbacks {
  static ScreenModel& model(void* user) { return *static_cast<ScreenModel*>(user); }
  static void markRows(ScreenModel& m, int from, int to) {
    for (int row = from; row < to && row < m.size_.rows; ++row) {
      if (row >= 0) m.changes_.rows[static_cast<std::size_t>(row)] = true;
    }
  }
  static int damage(VTermRect rect, void* user) {
    markRows(model(user), rect.start_row, rect.end_row);
    return 1;
  }
  static int moveRect(VTermRect dest, VTermRect src, void* user) {
    ScreenModel& m = model(user);
    const int count = src.start_row - dest.start_row;
    if (src.start_col == 0 && src.end_col == m.size_.columns && count > 0 && dest.start_col == 0) {
      // Rows dest.start_row to src.end_row - 1 scrolled up by count.
      m.scrolled(dest.start_row + 1, src.end_row, count);
    } else {
      markRows(m, dest.start_row, dest.end_row);
    }
    return 1;
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) model(user).cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++model(user).changes_.bells;
    return 1;
  }
  // A row leaving the top of the screen, before the scroll that moves it is told.
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::vector<Cell> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(pcCell(cells[c]));
    model(user).pushing_.push_back(std::move(row));
    return 1;
  }
};

ScreenModel::ScreenModel(Geometry size, const TerminalCharset* charset)
    : size_(size),
      charset_(charset),
      vt_(vterm_new(size.rows, size.columns), vterm_free),
      screen_(vterm_obtain_screen(vt_.get())),
      seededCharacter_(256) {
  changes_.rows.assign(static_cast<std::size_t>(size.rows), false);
  vterm_set_utf8(vt_.get(), 1);
  static const VTermScreenCallbacks callbacks = {
      Callbacks::damage, Callbacks::moveRect, nullptr, Callbacks::setTermProp, Callbacks::bell,
      nullptr,           Callbacks::pushLine, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Each scroll is told as it happens (damage is merged within a row only), so that
  // the rows it pushes off belong to it.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_ROW);
  vterm_screen_reset(screen_, 1);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    seededCharacter_[byte] = cp437Of(byte == 0 ? U' ' : cp437ToUnicode(byte));
  }
}

ScreenModel::~ScreenModel() = default;

// A soft reset puts the last child's modes, colours and scroll region back without
// touching the cells, which hold what the display showed when the model was last
// seeded or drawn on it: only the cells the display has changed since are written.
void ScreenModel::seed(const TerminalDisplay& display) {
  KV_EXPECTS(display.columns() == size_.columns && display.rows() == size_.rows);
  vterm_state_reset(vterm_obtain_state(vt_.get()), 0);
  const std::vector<Cell>& cells = display.cells();
  const bool known = shown_.size() == cells.size();
  shown_.resize(cells.size());
  const auto width = static_cast<std::size_t>(size_.columns);
  std::string out;
  std::optional<Attribute> inUse;
  for (int row = 1; row <= size_.rows; ++row) {
    const std::size_t start = static_cast<std::size_t>(row - 1) * width;
    // Most rows are as the model last had them: one comparison a row.
    if (known && std::equal(cells.begin() + static_cast<std::ptrdiff_t>(start),
                            cells.begin() + static_cast<std::ptrdiff_t>(start + width),
                            shown_.begin() + static_cast<std::ptrdiff_t>(start))) {
      continue;
    }
    bool placed = false;  // whether the model's cursor stands at column
    for (std::size_t column = 0; column < width; ++column) {
      const Cell cell = cells[start + column];
      Cell& shown = shown_[start + column];
      if (known && shown == cell) {
        placed = false;
        continue;
      }
      shown = cell;
      if (!placed) out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column + 1) + "H";
      placed = true;
      if (inUse != cell.attribute) {
        out += sgrOf(cell.attribute);
        inUse = cell.attribute;
      }
      appendGlyph(out, cell.character);
    }
  }
  const Position at = display.cursor();
  out += "\x1b[0m\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "H";
  vterm_input_write(vt_.get(), out.data(), out.size());
  vterm_screen_flush_damage(screen_);
  cursorVisible_ = true;
  changes_ = Changes{};
  changes_.rows.assign(static_cast<std::size_t>(size_.rows), false);
  pushing_.clear();
}

void ScreenModel::drawnOn(const TerminalDisplay& display) {
  shown_ = display.cells();
}

void ScreenModel::scrolled(int top, int bottom, int count) {
  std::vector<bool>& rows = changes_.rows;
  for (int row = top; row <= bottom; ++row) {
    rows[static_cast<std::size_t>(row - 1)] =
        row + count > bottom || rows[static_cast<std::size_t>(row + count - 1)];
  }
  std::vector<std::vector<Cell>> pushed = std::exchange(pushing_, {});
  if (!changes_.scrolls.empty() && changes_.scrolls.back().top == top &&
      changes_.scrolls.back().bottom == bottom) {
    Scroll& last = changes_.scrolls.back();
    last.count += count;
    for (std::vector<Cell>& row : pushed) last.pushedOff.push_back(std::move(row));
    return;
  }
  changes_.scrolls.push_back({top, bottom, count, std::move(pushed)});
}

void ScreenModel::appendChild(std::string& out, const char* bytes, std::size_t size) const {
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (charset_->kind() == TerminalCharset::Kind::Cp437) {
      appendUtf8(out, cp437ToUnicode(b));
    } else if (const auto typed = charset_->typed(b)) {
      appendUtf8(out, cp437ToUnicode(*typed));
    } else {
      out += '?';
    }
  }
}

void ScreenModel::feed(const char* bytes, std::size_t size) {
  if (charset_ == nullptr || charset_->kind() == TerminalCharset::Kind::Utf8) {
    vterm_input_write(vt_.get(), bytes, size);
  } else {
    std::string converted;
    appendChild(converted, bytes, size);
    vterm_input_write(vt_.get(), converted.data(), converted.size());
  }
  vterm_screen_flush_damage(screen_);
}

ScreenModel::Changes ScreenModel::takeChanges() {
  Changes taken = std::move(changes_);
  changes_ = Changes{};
  changes_.rows.assign(static_cast<std::size_t>(size_.rows), false);
  return taken;
}

Cell ScreenModel::cellAt(Position at) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{at.row - 1, at.column - 1}, &cell);
  return pcCell(cell);
}

std::vector<Cell> ScreenModel::rowAt(int row) const {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(size_.columns));
  for (int column = 1; column <= size_.columns; ++column) cells.push_back(cellAt({row, column}));
  return cells;
}

Position ScreenModel::cursor() const {
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &at);
  return {at.row + 1, at.col + 1};
}

Cell ScreenModel::asSeeded(Cell cell) const {
  return Cell{seededCharacter_[cell.character], cell.attribute};
}

}  // namespace pc::host
