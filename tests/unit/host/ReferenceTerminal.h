/*
 * Turns the strings of a terminfo profile into a table from byte sequences to actions, then plays
 * fed bytes on a grid of cells. The constructor fills the table through learn and add, expanding
 * parameters for the given screen size. After that feed looks up the longest code at each position
 * and hands it to act, or hands a plain character to put. Both work on the same cursor, scroll
 * region, attributes and wait to wrap, so each byte's effect depends on those before it. The
 * result is read through cell and cursor, which count rows and columns from 1.
 */
#pragma once
// A terminal that acts as its terminfo description says, for the descriptions no
// emulator here plays (ADM-3A, Wyse 50, SCO console, ...): it knows exactly the
// strings of the description (parameters filled in by tiparm, padding left out) and
// does what terminfo defines for each; any other byte from 0x20 up is a character
// shown, any other control byte is ignored (as padding is). Characters are one byte
// each, so the display draws on it in a single-byte character set.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Terminfo.h"
#include "host/TerminalProfile.h"
#include "pc/Types.h"

namespace pc::host {

class ReferenceTerminal {
 public:
  // No background is kept, so a cell erased under a coloured background equals one that was never
  // written.
  struct Cell {
    char character = ' ';
    int foreground = -1;  // -1: the default
    bool bold = false;
    bool blink = false;
  };

  ReferenceTerminal(const TerminalProfile& profile, int rows, int columns)
      : rows_(rows),
        columns_(columns),
        autoMargins_(profile.flags.contains("am")),
        wrapsLate_(profile.flags.contains("xenl")),
        cells_(static_cast<std::size_t>(rows * columns)),
        bottom_(rows) {
    // Comes after the member initialisers because the size decides which parameter values are
    // expanded.
    learn(profile);
  }

  // A code must lie whole within one call, since nothing is carried over: an ESC at the end of
  // bytes is counted as ignored, and the rest of its code would be shown as text by the next call.
  void feed(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      // Longest first, because one code may be the beginning of another; length reaches 0 only
      // when no code starts here.
      std::size_t length = std::min(longest_, bytes.size() - at);
      for (; length > 0; --length) {
        const auto found = codes_.find(bytes.substr(at, length));
        if (found == codes_.end()) continue;
        act(found->second);
        break;
      }
      if (length > 0) {
        at += length;
        continue;
      }
      const auto b = static_cast<std::uint8_t>(bytes[at++]);
      // Reached when no code of the description is a bare line feed. The column stays as it is.
      if (b == '\n') {
        lineFeed();
      } else if (b >= 0x20 && b != 0x7F) {
        put(static_cast<char>(b));
      } else {
        ++ignored;
      }
    }
  }

  const Cell& cell(int row, int column) const {
    // With 80 columns, row 2, column 3 is index 1 * 80 + 2 = 82. Nothing checks the range.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }
  Position cursor() const { return {row_, column_}; }
  bool cursorVisible() const { return visible_; }
  // How often a character wrapped past the bottom of the scroll region and so
  // scrolled it (a write into the bottom-right corner of a terminal that wraps at
  // once does that).
  int wrapScrolls = 0;
  // Control bytes that no code of the description began (padding among them).
  int ignored = 0;

 private:
  // The order carries meaning: add compares against Off to find the kinds that may hide an SGR,
  // and act compares against InsertLine to find those that end a wait to wrap. A new kind has to
  // go on the right side of both.
  enum class Kind {
    Move,
    Up,
    Down,
    Left,
    Right,
    Column,
    Return,
    LineFeed,
    Clear,
    EraseLine,
    EraseCharacters,
    EraseScreen,
    Region,
    Save,
    Restore,
    DeleteLine,
    InsertLine,
    InsertOn,
    InsertOff,
    InsertCharacter,
    Off,
    Bold,
    Blink,
    Foreground,
    Background,
    DefaultColours,
    Hide,
    Show,
    Ignore,
  };
  struct Action {
    Kind kind;
    int first = 0;
    int second = 0;
    bool resets = false;  // an SGR inside it (the SCO console's erase codes) resets
  };

  static std::string withoutPadding(std::string s) {
    // After an erase the search goes on from the same place, where the following text has moved
    // up. "\x1b[J$<50>" becomes "\x1b[J"; a "$<" with no ">" stays.
    for (std::size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
      const std::size_t end = s.find('>', at);
      if (end == std::string::npos) break;
      s.erase(at, end - at + 1);
    }
    return s;
  }

  void add(const TerminalProfile& profile, const char* name, Kind kind, int first = 0,
           int second = 0) {
    const auto found = profile.strings.find(name);
    // A capability the description lacks adds no code, so its bytes, if sent, show up as stray
    // characters or ignored controls.
    if (found == profile.strings.end()) return;
    const std::string code = withoutPadding(terminfo::filledIn(found->second, first, second));
    // The first kind entered for a code keeps it, which makes the order of the calls in learn
    // matter.
    if (code.empty() || codes_.contains(code)) return;
    const std::size_t sgr = code.find("\x1b[");
    // True when the first "\x1b[" in the code is followed by digits and semicolons and then 'm'.
    // "\x1b[0m\x1b[K" for el gives true, "\x1b[K" gives false. Attribute kinds are left out, as an
    // SGR is their ordinary form.
    const bool resets = kind < Kind::Off && sgr != std::string::npos &&
                        code.find_first_not_of("0123456789;", sgr + 2) != std::string::npos &&
                        code[code.find_first_not_of("0123456789;", sgr + 2)] == 'm';
    codes_.emplace(code, Action{kind, first, second, resets});
    longest_ = std::max(longest_, code.size());
  }

  void learn(const TerminalProfile& p) {
    // Terminfo counts rows and columns from 0, so these parameters do too and act adds 1. A screen
    // of 25 by 80 gives 2000 cursor addresses.
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns_; ++c) add(p, "cup", Kind::Move, r, c);
    }
    for (int top = 0; top < rows_; ++top) {
      for (int bottom = top; bottom < rows_; ++bottom) add(p, "csr", Kind::Region, top, bottom);
    }
    for (int n = 1; n <= std::max(rows_, columns_); ++n) {
      add(p, "cuu", Kind::Up, n);
      add(p, "cud", Kind::Down, n);
      add(p, "cub", Kind::Left, n);
      add(p, "cuf", Kind::Right, n);
      add(p, "ech", Kind::EraseCharacters, n);
      // The column counts from 0: n = 1 enters column 0, the left edge.
      add(p, "hpa", Kind::Column, n - 1);
    }
    for (int colour = 0; colour < 16; ++colour) {
      add(p, "setaf", Kind::Foreground, colour);
      add(p, "setab", Kind::Background, colour);
    }
    add(p, "cuu1", Kind::Up, 1);
    add(p, "cub1", Kind::Left, 1);
    add(p, "cuf1", Kind::Right, 1);
    add(p, "cr", Kind::Return);
    // Before cud1, because both are often a bare line feed: it must then act as LineFeed, which
    // scrolls at the bottom of the region, and not as Down, which stops at the last row.
    add(p, "ind", Kind::LineFeed);
    add(p, "cud1", Kind::Down, 1);
    add(p, "clear", Kind::Clear);
    add(p, "el", Kind::EraseLine);
    add(p, "ed", Kind::EraseScreen);
    add(p, "sc", Kind::Save);
    add(p, "rc", Kind::Restore);
    add(p, "dl1", Kind::DeleteLine);
    add(p, "il1", Kind::InsertLine);
    add(p, "smir", Kind::InsertOn);
    add(p, "rmir", Kind::InsertOff);
    add(p, "ich1", Kind::InsertCharacter);
    add(p, "sgr0", Kind::Off);
    add(p, "bold", Kind::Bold);
    add(p, "blink", Kind::Blink);
    add(p, "op", Kind::DefaultColours);
    add(p, "civis", Kind::Hide);
    add(p, "cnorm", Kind::Show);
    for (int shape = 0; shape <= 6; ++shape) add(p, "Ss", Kind::Ignore, shape);
    add(p, "Se", Kind::Ignore);
    add(p, "bel", Kind::Ignore);
  }

  Cell& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }

  void blank(int row, int from, int to) {
    for (int c = from; c <= to; ++c) at(row, c) = Cell{};
  }

  // Rows from to to up by one, a blank row at to.
  void scrollUp(int from, int to) {
    for (int r = from; r < to; ++r) {
      for (int c = 1; c <= columns_; ++c) at(r, c) = at(r + 1, c);
    }
    blank(to, 1, columns_);
  }

  void scrollDown(int from, int to) {
    // From the bottom up, so that each row is copied before it is overwritten; scrollUp goes the
    // other way for the same reason.
    for (int r = to; r > from; --r) {
      for (int c = 1; c <= columns_; ++c) at(r, c) = at(r - 1, c);
    }
    blank(from, 1, columns_);
  }

  void lineFeed() {
    pending_ = false;
    // Only the region's bottom row scrolls. A cursor below the region moves down to the last row
    // and stays there.
    if (row_ == bottom_) {
      scrollUp(top_, bottom_);
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  void wrap() {
    // Counted before lineFeed, which scrolls on this same condition.
    if (row_ == bottom_) ++wrapScrolls;
    column_ = 1;
    lineFeed();
  }

  void put(char c) {
    if (pending_) wrap();
    if (insert_) {
      // In insert mode the rest of the row moves right by one and its last cell is lost.
      for (int col = columns_; col > column_; --col) at(row_, col) = at(row_, col - 1);
    }
    at(row_, column_) = Cell{c, foreground_, bold_, blink_};
    // In the last column there are three outcomes. With am and xenl the cursor stays and the next
    // character wraps first; with am alone it wraps at once; without am it stays and the next
    // character overwrites this one.
    if (column_ < columns_) {
      ++column_;
    } else if (autoMargins_ && wrapsLate_) {
      pending_ = true;
    } else if (autoMargins_) {
      wrap();
    }
  }

  // Everything up to DeleteLine places the cursor (and ends a wait to wrap).
  void act(const Action& a) {
    // Attribute, insert mode and visibility changes leave the wait alone, so a colour sent after
    // the last column still lets the next character wrap.
    if (a.kind <= Kind::InsertLine || a.kind == Kind::InsertCharacter) pending_ = false;
    switch (a.kind) {
      case Kind::Move:
        row_ = a.first + 1;
        column_ = a.second + 1;
        break;
      case Kind::Up:
        row_ = std::max(row_ - a.first, 1);
        break;
      case Kind::Down:
        row_ = std::min(row_ + a.first, rows_);
        break;
      case Kind::Left:
        column_ = std::max(column_ - a.first, 1);
        break;
      case Kind::Right:
        column_ = std::min(column_ + a.first, columns_);
        break;
      case Kind::Column:
        column_ = a.first + 1;
        break;
      case Kind::Return:
        column_ = 1;
        break;
      case Kind::LineFeed:
        lineFeed();
        break;
      case Kind::Clear:
        for (int r = 1; r <= rows_; ++r) blank(r, 1, columns_);
        row_ = column_ = 1;
        break;
      case Kind::EraseLine:
        blank(row_, column_, columns_);
        break;
      case Kind::EraseCharacters:
        // Clipped at the right edge: 5 characters from column 78 of 80 blank columns 78 to 80.
        blank(row_, column_, std::min(columns_, column_ + a.first - 1));
        break;
      case Kind::EraseScreen:
        blank(row_, column_, columns_);
        for (int r = row_ + 1; r <= rows_; ++r) blank(r, 1, columns_);
        break;
      case Kind::Region:
        top_ = a.first + 1;
        bottom_ = a.second + 1;
        // Setting the region also sends the cursor home, so a position held before it is lost.
        row_ = column_ = 1;
        break;
      case Kind::Save:
        saved_ = Position{row_, column_};
        break;
      case Kind::Restore:
        // A restore with nothing saved leaves the cursor where it is.
        if (saved_) {
          row_ = saved_->row;
          column_ = saved_->column;
        }
        break;
      case Kind::DeleteLine:
        // Inside the region the rows below move up as far as its bottom; outside it they move as
        // far as the last row of the screen.
        scrollUp(row_, row_ >= top_ && row_ <= bottom_ ? bottom_ : rows_);
        break;
      case Kind::InsertLine:
        scrollDown(row_, row_ >= top_ && row_ <= bottom_ ? bottom_ : rows_);
        break;
      case Kind::InsertCharacter:
        for (int col = columns_; col > column_; --col) at(row_, col) = at(row_, col - 1);
        at(row_, column_) = Cell{};
        break;
      default:
        actOnAttributes(a);
    }
    // After the erase, so that the colour, bold and blink set before the code no longer apply to
    // what follows.
    if (a.resets) actOnAttributes(Action{Kind::Off});
  }

  void actOnAttributes(const Action& a) {
    switch (a.kind) {
      case Kind::Off:
        foreground_ = -1;
        bold_ = blink_ = false;
        break;
      case Kind::Bold:
        bold_ = true;
        break;
      case Kind::Blink:
        blink_ = true;
        break;
      case Kind::Foreground:
        foreground_ = a.first;
        break;
      case Kind::DefaultColours:
        foreground_ = -1;
        break;
      case Kind::InsertOn:
        insert_ = true;
        break;
      case Kind::InsertOff:
        insert_ = false;
        break;
      case Kind::Hide:
        visible_ = false;
        break;
      case Kind::Show:
        visible_ = true;
        break;
      // Background and Ignore end here: their codes are recognised, so they are not shown as text,
      // but change nothing.
      default:
        break;
    }
  }

  int rows_;
  int columns_;
  bool autoMargins_;
  bool wrapsLate_;
  std::vector<Cell> cells_;
  std::map<std::string, Action> codes_;
  // Length of the longest code entered, which bounds the lookups feed makes at each position.
  std::size_t longest_ = 1;
  int row_ = 1;
  int column_ = 1;
  // Set when a character has filled the last column and the wrap waits for the next one; column_
  // still names the last column meanwhile.
  bool pending_ = false;
  int top_ = 1;
  int bottom_;
  std::optional<Position> saved_;
  bool insert_ = false;
  int foreground_ = -1;
  bool bold_ = false;
  bool blink_ = false;
  bool visible_ = true;
};

}  // namespace pc::host
