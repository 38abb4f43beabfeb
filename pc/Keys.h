#pragma once
// Key events as a PC keyboard (US layout) produces them: scan code, modifiers and
// the BIOS key word. Used by the host's terminal decoder and by scripted tests. The
// PC's key numbers are named here once: scan codes, the extended key codes the BIOS
// reports for keys without a character, and the control character codes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/Keyboard.h"

namespace pc {

// Make codes of scan code set 1 (the key, not what it means with modifiers).
namespace scancode {
constexpr std::uint8_t esc = 0x01;
constexpr std::uint8_t backspace = 0x0E;
constexpr std::uint8_t tab = 0x0F;
constexpr std::uint8_t enter = 0x1C;
constexpr std::uint8_t printScreen = 0x37;  // after the E0 prefix
constexpr std::uint8_t space = 0x39;
constexpr std::uint8_t f1 = 0x3B;  // F2 to F10 follow: 0x3C to 0x44
constexpr std::uint8_t numLock = 0x45;
constexpr std::uint8_t scrollLock = 0x46;  // Break, with Ctrl and the E0 prefix
constexpr std::uint8_t home = 0x47;
constexpr std::uint8_t up = 0x48;
constexpr std::uint8_t pageUp = 0x49;
constexpr std::uint8_t left = 0x4B;
constexpr std::uint8_t right = 0x4D;
constexpr std::uint8_t end = 0x4F;
constexpr std::uint8_t down = 0x50;
constexpr std::uint8_t pageDown = 0x51;
constexpr std::uint8_t insert = 0x52;
constexpr std::uint8_t del = 0x53;
constexpr std::uint8_t f11 = 0x57;
constexpr std::uint8_t f12 = 0x58;
}  // namespace scancode

// Extended key codes: the high byte of a key word whose character byte is 0 (or
// 0xE0 for the keys of the separate cursor block).
namespace extcode {
constexpr std::uint8_t ctrl2 = 0x03;
constexpr std::uint8_t shiftTab = 0x0F;
constexpr std::uint8_t altQ = 0x10;  // Alt with Q W E R T Y U I O P: 0x10 to 0x19
constexpr std::uint8_t altP = 0x19;
constexpr std::uint8_t altA = 0x1E;  // A S D F G H J K L: 0x1E to 0x26
constexpr std::uint8_t altL = 0x26;
constexpr std::uint8_t altZ = 0x2C;  // Z X C V B N M: 0x2C to 0x32
constexpr std::uint8_t altM = 0x32;
// Alone, F1 to F10 and the cursor keys report their scan code.
constexpr std::uint8_t f1 = scancode::f1;  // F1 to F10: 0x3B to 0x44
constexpr std::uint8_t f10 = 0x44;
constexpr std::uint8_t home = scancode::home;
constexpr std::uint8_t up = scancode::up;
constexpr std::uint8_t pageUp = scancode::pageUp;
constexpr std::uint8_t left = scancode::left;
constexpr std::uint8_t right = scancode::right;
constexpr std::uint8_t end = scancode::end;
constexpr std::uint8_t down = scancode::down;
constexpr std::uint8_t pageDown = scancode::pageDown;
constexpr std::uint8_t insert = scancode::insert;
constexpr std::uint8_t del = scancode::del;
constexpr std::uint8_t shiftF1 = 0x54;  // then Ctrl-F1 0x5E, Alt-F1 0x68, each for F1 to F10
constexpr std::uint8_t ctrlF1 = 0x5E;
constexpr std::uint8_t altF1 = 0x68;
constexpr std::uint8_t altF10 = 0x71;
constexpr std::uint8_t ctrlPrintScreen = 0x72;
constexpr std::uint8_t ctrlLeft = 0x73;
constexpr std::uint8_t ctrlRight = 0x74;
constexpr std::uint8_t ctrlEnd = 0x75;
constexpr std::uint8_t ctrlPageDown = 0x76;
constexpr std::uint8_t ctrlHome = 0x77;
constexpr std::uint8_t alt1 = 0x78;  // Alt with 1 to 9, 0, minus, equals: 0x78 to 0x83
constexpr std::uint8_t altEquals = 0x83;
constexpr std::uint8_t ctrlPageUp = 0x84;
constexpr std::uint8_t f11 = 0x85;
constexpr std::uint8_t f12 = 0x86;
constexpr std::uint8_t shiftF11 = 0x87;  // then Shift-F12, Ctrl-F11/F12, Alt-F11/F12
constexpr std::uint8_t ctrlF11 = 0x89;
constexpr std::uint8_t altF11 = 0x8B;
constexpr std::uint8_t altF12 = 0x8C;
constexpr std::uint8_t ctrlUp = 0x8D;
constexpr std::uint8_t ctrlDown = 0x91;
constexpr std::uint8_t ctrlInsert = 0x92;
constexpr std::uint8_t ctrlDel = 0x93;
constexpr std::uint8_t ctrlTab = 0x94;
constexpr std::uint8_t altHome = 0x97;
constexpr std::uint8_t altUp = 0x98;
constexpr std::uint8_t altPageUp = 0x99;
constexpr std::uint8_t altLeft = 0x9B;
constexpr std::uint8_t altRight = 0x9D;
constexpr std::uint8_t altEnd = 0x9F;
constexpr std::uint8_t altDown = 0xA0;
constexpr std::uint8_t altPageDown = 0xA1;
constexpr std::uint8_t altInsert = 0xA2;
constexpr std::uint8_t altDel = 0xA3;
constexpr std::uint8_t altTab = 0xA5;
constexpr std::uint8_t altEnter = 0xA6;
}  // namespace extcode

// Character codes (the low byte of a key word) with a name of their own.
namespace charcode {
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t enter = 13;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t esc = 27;
constexpr std::uint8_t space = 32;
constexpr std::uint8_t ctrlBackspace = 0x7F;
// A code that stands for no key: the programs drop it wherever they read keys.
constexpr std::uint8_t noKey = 253;
// The code of Ctrl with a letter (either case) or with @ [ \ ] ^ _: 0 to 31.
constexpr std::uint8_t ctrl(char key) {
  return static_cast<std::uint8_t>(key & 0x1F);
}
}  // namespace charcode

// A key word's parts.
constexpr std::uint8_t characterOf(std::uint16_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
constexpr std::uint8_t scanOf(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}
// A key without a character: its meaning is the extended code scanOf(word).
constexpr bool isExtended(std::uint16_t word) {
  return characterOf(word) == 0 || (characterOf(word) == 0xE0 && scanOf(word) != 0);
}

}  // namespace pc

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
