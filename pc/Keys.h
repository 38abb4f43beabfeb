#pragma once
// Key events as a PC keyboard (US layout) produces them: scan code, modifiers and
// the BIOS key word. Used by the host's terminal decoder and by scripted tests.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/Keyboard.h"

namespace pc::keys {

enum class Named : std::uint8_t {
  Esc,
  Enter,
  Backspace,
  Tab,
  Space,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  NumLock,
  PrintScreen,
  Break,
};

// A named key with modifiers (pc::modifier bits).
KeyEvent named(Named key, std::uint8_t modifiers = 0);
inline KeyEvent function(int n, std::uint8_t modifiers = 0) {
  return named(static_cast<Named>(static_cast<int>(Named::F1) + n - 1), modifiers);
}

// A character typed as it is on a US keyboard: printable ASCII with its key
// (Shift where needed), 1-26 as Ctrl with a letter, 0 and 27-31 as their Ctrl keys,
// 8, 9, 13 and 27 as Backspace, Tab, Enter and Esc; bytes 128-255 as entered with
// Alt and the numeric keypad (scan code 0).
KeyEvent character(std::uint8_t c);
KeyEvent ctrl(char letter);  // Ctrl with a letter a-z
KeyEvent alt(char key);      // Alt with a letter, a digit, '-' or '='

// Every byte of text as character(); '\r' is Enter.
std::vector<KeyEvent> text(std::string_view bytes);

// The release that follows a press.
KeyEvent releaseOf(const KeyEvent& press);

}  // namespace pc::keys
