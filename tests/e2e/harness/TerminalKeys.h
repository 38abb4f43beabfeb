#pragma once
// Keys as an xterm sends them (normal cursor-key mode), for PtySession::send.

#include <string>
#include <string_view>

namespace e2e::key {

inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view space = " ";
inline constexpr std::string_view ctrlC = "\x03";

inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
inline constexpr std::string_view pageUp = "\x1b[5~";
inline constexpr std::string_view pageDown = "\x1b[6~";

inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f2 = "\x1bOQ";
inline constexpr std::string_view f3 = "\x1bOR";
inline constexpr std::string_view f4 = "\x1bOS";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view f6 = "\x1b[17~";
inline constexpr std::string_view f7 = "\x1b[18~";
inline constexpr std::string_view f8 = "\x1b[19~";
inline constexpr std::string_view f9 = "\x1b[20~";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view f11 = "\x1b[23~";
inline constexpr std::string_view f12 = "\x1b[24~";

// F1 to F4 with modifiers, xterm style: 2 Shift, 3 Alt, 5 Ctrl (sums of 1 + bits).
inline constexpr std::string_view shiftF1 = "\x1b[1;2P";
inline constexpr std::string_view altF1 = "\x1b[1;3P";
inline constexpr std::string_view ctrlF1 = "\x1b[1;5P";

// The control character of a letter: ctrl('c') is "\x03". Pre: letter is a-z or A-Z.
inline std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1f));
}

}  // namespace e2e::key
