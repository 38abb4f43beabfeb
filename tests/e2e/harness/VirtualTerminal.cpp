/*
 * Runs libvterm as an in-memory terminal and copies its state out as a Screen. Feeding bytes makes
 * libvterm call back into State, which gathers replies, cursor properties, bells and scrolled-off
 * lines. A snapshot combines these with the cells and cursor position queried from libvterm at
 * that moment. The State address is registered as callback data, so it lives on the heap and stays
 * put as long as the terminal does.
 */
#include "harness/VirtualTerminal.h"

#include <vterm.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace e2e {

struct VirtualTerminal::State {
  int rows;
  int cols;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string replies;
  Cursor cursor;
  bool altScreen = false;
  int bells = 0;
  std::vector<std::string> scrollback;

  // Replies pile up here in order until takeReplies collects them; nothing is sent from inside the
  // callback.
  static void onOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<State*>(user)->replies.append(bytes, length);
  }

  // Records the properties that a snapshot needs and ignores the rest. The cursor's position is
  // not among them; snapshot asks for it separately.
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    State& self = *static_cast<State*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self.cursor.visible = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        self.cursor.blinking = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self.cursor.shape = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        self.altScreen = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }

  static int onBell(void* user) {
    ++static_cast<State*>(user)->bells;
    return 1;
  }

  static int onPushLine(int cols, const VTermScreenCell* cells, void* user) {
    std::u32string line;
    for (int col = 0; col < cols; ++col) {
      const VTermScreenCell& c = cells[col];
      // A first character of -1 marks the right half of a double-width character, whose left half
      // has already been added.
      if (c.chars[0] == static_cast<uint32_t>(-1)) continue;
      // A never-written cell holds 0 and has to become a space, or the text after it would shift
      // left.
      if (c.chars[0] == 0) {
        line += U' ';
        continue;
      }
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k] != 0; ++k) line += c.chars[k];
    }
    line.erase(line.find_last_not_of(U' ') + 1);
    static_cast<State*>(user)->scrollback.push_back(toUtf8(line));
    return 1;
  }
};

namespace {

int colourOf(const VTermColor& colour) {
  // The default test comes first because libvterm stores "default" as a flag beside the colour
  // type; such a colour would otherwise be taken for an ordinary index or RGB value.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return pcColourFromAnsi(colour.indexed.idx);
  return kOtherColour;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int cols) : state_(std::make_unique<State>()) {
  state_->rows = rows;
  state_->cols = cols;
  state_->vt = vterm_new(rows, cols);
  if (!state_->vt) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(state_->vt, 1);
  vterm_output_set_callback(state_->vt, &State::onOutput, state_.get());
  state_->screen = vterm_obtain_screen(state_->vt);
  // libvterm keeps the pointer to this table, so the table must outlive the constructor; static
  // storage sees to that.
  static const VTermScreenCallbacks screenCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &State::onTermProp,
      .bell = &State::onBell,
      .resize = nullptr,
      .sb_pushline = &State::onPushLine,
      .sb_popline = nullptr,
  };
  // Registered before the reset below, so the cursor properties that the reset announces reach
  // State.
  vterm_screen_set_callbacks(state_->screen, &screenCallbacks, state_.get());
  vterm_screen_enable_altscreen(state_->screen, 1);
  // libvterm 0.1.4 leaves the screen buffers uninitialised until a reset.
  vterm_screen_reset(state_->screen, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(state_->vt);
}

void VirtualTerminal::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  vterm_input_write(state_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(state_->screen);
}

void VirtualTerminal::resize(int rows, int cols) {
  // snapshot loops over these two numbers, so they must change together with libvterm's own size.
  state_->rows = rows;
  state_->cols = cols;
  vterm_set_size(state_->vt, rows, cols);
}

std::string VirtualTerminal::takeReplies() {
  // Leaves an empty string behind, so each reply is handed out once.
  return std::exchange(state_->replies, {});
}

Screen VirtualTerminal::snapshot() const {
  Screen out(state_->rows, state_->cols);
  for (int row = 0; row < state_->rows; ++row) {
    for (int col = 0; col < state_->cols; ++col) {
      VTermScreenCell source;
      vterm_screen_get_cell(state_->screen, VTermPos{row, col}, &source);
      // libvterm counts from 0 and Screen from 1, so its position (0, 0) goes to cell (1, 1).
      Cell& cell = out.cell(row + 1, col + 1);
      if (source.chars[0] == static_cast<uint32_t>(-1)) {
        // The right half keeps its colours and attributes but no characters, which keeps it out of
        // row text and searches.
        cell.continuation = true;
        cell.chars.clear();
      } else if (source.chars[0] != 0) {
        cell.chars.clear();
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && source.chars[k] != 0; ++k)
          cell.chars += static_cast<char32_t>(source.chars[k]);
      }
      cell.foreground = colourOf(source.fg);
      cell.background = colourOf(source.bg);
      cell.blink = source.attrs.blink != 0;
      cell.bold = source.attrs.bold != 0;
      cell.underline = source.attrs.underline != 0;
      cell.reverse = source.attrs.reverse != 0;
    }
  }
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &position);
  // Copied before row and column are filled in, since the stored cursor never has its position
  // updated and would overwrite them with 1, 1.
  out.cursor() = state_->cursor;
  out.cursor().row = position.row + 1;
  out.cursor().col = position.col + 1;
  out.altScreen = state_->altScreen;
  out.bells = state_->bells;
  out.scrollback() = state_->scrollback;
  return out;
}

}  // namespace e2e
