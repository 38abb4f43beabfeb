#include "host/TerminalCodes.h"

#include <term.h>

#include <string_view>

#include "contract/Expects.h"

namespace pc::host {
namespace {

using Code = TerminalCodes::Code;

// The terminfo names of the codes, in the order of TerminalCodes::Code.
constexpr std::array<const char*, TerminalCodes::codeCount> names = {
    "cup",   "cuu",   "cuu1", "cud",   "cud1",  "cuf",  "cuf1", "cub",  "cub1",
    "hpa",   "cr",    "ind",  "clear", "el",    "ech",  "ed",   "csr",  "sc",
    "rc",    "dl1",   "il1",  "smir",  "rmir",  "ich1", "sgr0", "bold", "blink",
    "setaf", "setab", "op",   "civis", "cnorm", "Ss",   "Se",   "bel",
};

// The built-in set, written as terminfo writes a description: a parameter of 1 is
// left out (ESC [ A, ESC [ 5 A; ESC [ H, ESC [ 5 H, ESC [ ; 7 H), and the scroll region
// of the whole screen (the third parameter is its last row) is ESC [ r. Cursor shape
// 0 is the terminal's own. Colours go through Sgr's own sequences, not these.
constexpr std::array<const char*, TerminalCodes::codeCount> builtInStrings = {
    "\x1b[%i%?%p1%{1}%>%t%p1%d%;%?%p2%{1}%>%t;%p2%d%;H",  // cup
    "\x1b[%?%p1%{1}%>%t%p1%d%;A",                         // cuu
    "\x1b[A",                                             // cuu1
    nullptr,                                              // cud
    "\n",                                                 // cud1
    "\x1b[%?%p1%{1}%>%t%p1%d%;C",                         // cuf
    "\x1b[C",                                             // cuf1
    "\x1b[%?%p1%{1}%>%t%p1%d%;D",                         // cub
    "\b",                                                 // cub1
    "\x1b[%i%?%p1%{1}%>%t%p1%d%;G",                       // hpa
    "\r",                                                 // cr
    "\n",                                                 // ind
    "\x1b[2J",                                            // clear
    "\x1b[K",                                             // el
    "\x1b[%?%p1%{1}%>%t%p1%d%;X",                         // ech
    "\x1b[J",                                             // ed
    "\x1b[%?%p1%{0}%=%p2%p3%=%&%t%e%i%p1%d;%p2%d%;r",     // csr
    "\0337",                                              // sc: ESC 7
    "\0338",                                              // rc: ESC 8
    nullptr,                                              // dl1
    nullptr,                                              // il1
    nullptr,                                              // smir
    nullptr,                                              // rmir
    nullptr,                                              // ich1
    "\x1b[0m",                                            // sgr0
    nullptr,                                              // bold
    nullptr,                                              // blink
    nullptr,                                              // setaf
    nullptr,                                              // setab
    nullptr,                                              // op
    "\x1b[?25l",                                          // civis
    "\x1b[?25h",                                          // cnorm
    "\x1b[%p1%d q",                                       // Ss
    "\x1b[0 q",                                           // Se
    "\a",                                                 // bel
};

// A string capability takes numbers only: one that would read a string parameter
// (%s, %l) cannot be given one and is not used.
bool takesNumbers(std::string_view value) {
  for (std::size_t at = value.find('%'); at != std::string_view::npos && at + 1 < value.size();
       at = value.find('%', at + 2)) {
    if (value[at + 1] == 's' || value[at + 1] == 'l') return false;
  }
  return true;
}

// Whether value holds an SGR sequence: ESC [, digits and semicolons, m.
bool holdsSgr(std::string_view value) {
  for (std::size_t at = value.find("\x1b["); at != std::string_view::npos;
       at = value.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < value.size() && ((value[end] >= '0' && value[end] <= '9') || value[end] == ';')) {
      ++end;
    }
    if (end < value.size() && value[end] == 'm') return true;
  }
  return false;
}

int numberOf(const TerminalProfile& profile, std::string_view name, int absent) {
  const auto found = profile.numbers.find(name);
  return found == profile.numbers.end() ? absent : found->second;
}

}  // namespace

TerminalCodes TerminalCodes::builtIn(Colours colours, bool cursorShapes) {
  TerminalCodes codes;
  codes.colours_ = colours;
  for (std::size_t i = 0; i < codeCount; ++i) {
    if (builtInStrings[i] != nullptr) codes.raw_[i] = builtInStrings[i];
  }
  if (!cursorShapes) {
    codes.raw_[index(Code::CursorShape)].reset();
    codes.raw_[index(Code::TerminalShape)].reset();
  }
  return codes;
}

TerminalCodes TerminalCodes::of(const TerminalProfile& profile, int baud) {
  if (!profile.described) return builtIn();
  TerminalCodes codes;
  codes.builtIn_ = false;
  for (std::size_t i = 0; i < codeCount; ++i) {
    const auto found = profile.strings.find(names[i]);
    if (found != profile.strings.end() && takesNumbers(found->second)) {
      codes.raw_[i] = found->second;
      codes.resetsAttributes_[i] = holdsSgr(found->second);
    }
  }
  codes.autoMargins_ = profile.flags.contains("am");
  codes.wrapsLate_ = profile.flags.contains("xenl");
  const int colours = numberOf(profile, "colors", 0);
  if (!codes.has(Code::Foreground) || colours < 8) {
    codes.colours_ = Colours::None;
    for (Code c : {Code::Foreground, Code::Background, Code::DefaultColours}) {
      codes.raw_[index(c)].reset();
    }
  } else {
    codes.colours_ = colours >= 16 ? Colours::Sixteen : Colours::Eight;
  }
  // Bold and blink go off only with all attributes.
  if (!codes.has(Code::AttributesOff)) {
    codes.raw_[index(Code::Bold)].reset();
    codes.raw_[index(Code::Blink)].reset();
  }
  const auto pad = profile.strings.find("pad");
  codes.padding_ =
      PaddingRules{baud, profile.flags.contains("xon"), numberOf(profile, "pb", -1),
                   pad == profile.strings.end() || pad->second.empty() ? '\0' : pad->second[0],
                   profile.flags.contains("npc")};
  return codes;
}

std::string TerminalCodes::expand(Code code, int first, int second, int third, int affected) const {
  const std::optional<std::string>& raw = raw_[index(code)];
  if (!raw) return {};
  // Nine parameters, as many as a terminfo string may read.
  const char* filled = ::tiparm(raw->c_str(), first, second, third, 0, 0, 0, 0, 0, 0);
  if (filled == nullptr) return {};
  return padded(filled, padding_, affected);
}

std::string TerminalCodes::get(Code code, int first, int second, int affected) const {
  return expand(code, first, second, 0, affected);
}

std::string TerminalCodes::cursorAddress(Position at) const {
  KV_EXPECTS(at.row >= 1 && at.column >= 1);
  return get(Code::CursorAddress, at.row - 1, at.column - 1);
}

std::optional<std::string> TerminalCodes::steps(Code counted, Code single, int count) const {
  std::optional<std::string> best;
  if (has(counted)) best = get(counted, count);
  if (has(single)) {
    const std::string one = get(single);
    const std::size_t length = one.size() * static_cast<std::size_t>(count);
    if (!best || length < best->size()) {
      std::string repeated;
      for (int i = 0; i < count; ++i) repeated += one;
      best = repeated;
    }
  }
  return best;
}

std::optional<std::string> TerminalCodes::up(int count) const {
  return steps(Code::Up, Code::UpOne, count);
}

std::optional<std::string> TerminalCodes::down(int count) const {
  return steps(Code::Down, Code::DownOne, count);
}

std::optional<std::string> TerminalCodes::right(int count) const {
  return steps(Code::Right, Code::RightOne, count);
}

std::optional<std::string> TerminalCodes::left(int count) const {
  return steps(Code::Left, Code::LeftOne, count);
}

std::optional<std::string> TerminalCodes::column(int column) const {
  KV_EXPECTS(column >= 1);
  if (!has(Code::Column)) return std::nullopt;
  return get(Code::Column, column - 1);
}

std::optional<std::string> TerminalCodes::scrollRegion(int top, int bottom, int rows) const {
  if (!has(Code::ScrollRegion)) return std::nullopt;
  return expand(Code::ScrollRegion, top - 1, bottom - 1, rows - 1, 1);
}

std::string TerminalCodes::defaultColours() const {
  return get(Code::AttributesOff) + get(Code::DefaultColours);
}

std::string TerminalCodes::resetSequence(int rows) const {
  std::string s = "\x18";
  if (const auto region = scrollRegion(1, rows, rows)) {
    // Without save and restore the reset homes the cursor: still better than a
    // region left set for the shell.
    const bool keepsCursor = has(Code::SaveCursor) && has(Code::RestoreCursor);
    s += keepsCursor ? get(Code::SaveCursor) + *region + get(Code::RestoreCursor) : *region;
  }
  return s + defaultColours() + terminalShape() + get(Code::ShowCursor);
}

std::string TerminalCodes::terminalShape() const {
  if (!cursorShapes()) return {};
  return has(Code::TerminalShape) ? get(Code::TerminalShape) : get(Code::CursorShape, 0);
}

std::string TerminalCodes::stopSequence(int rows) const {
  // The built-in move is to a row past any screen, which the terminal stops at its
  // bottom, whatever its size now.
  if (builtIn_) return "\x1b[999;1H\r\n";
  return cursorAddress({rows, 1}) + "\r\n";
}

}  // namespace pc::host
