/*
 * Builds the key events that a US PC keyboard gives for named keys, for characters and for Ctrl
 * and Alt combinations. An event joins a scan code and modifiers with the BIOS key word, where the
 * key buffers one. text passes each byte to character, which hands it on to named or ctrl or looks
 * it up in the ASCII table. releaseOf derives the release from a press. No state is kept between
 * calls.
 */
#include "pc/Keys.h"

#include <array>
#include <cctype>

namespace pc::keys {
namespace {

constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrlMod = modifier::ctrl;
constexpr std::uint8_t altMod = modifier::alt;

// The scan code goes in the high byte and the character in the low one: 0x1E with 'a' (0x61) gives
// 0x1E61. Extended keys have 0 in the low byte and their extended code in the high one.
std::uint16_t word(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// Scan codes of printable ASCII 0x20..0x7E on a US keyboard, and whether Shift is held.
struct AsciiKey {
  std::uint8_t scan;
  bool shifted;
};

// Indexed by character - 0x20, so the entries must stay in ASCII order: one added or dropped would
// shift all that follow. 'A' (0x41) is entry 33, {0x1E, true}.
constexpr std::array<AsciiKey, 95> asciiKeys = {{
    {0x39, false}, {0x02, true},  {0x28, true},  {0x04, true},  {0x05, true},   // ' ' ! " # $
    {0x06, true},  {0x08, true},  {0x28, false}, {0x0A, true},  {0x0B, true},   // % & ' ( )
    {0x09, true},  {0x0D, true},  {0x33, false}, {0x0C, false}, {0x34, false},  // * + , - .
    {0x35, false}, {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false},  // / 0 1 2 3
    {0x05, false}, {0x06, false}, {0x07, false}, {0x08, false}, {0x09, false},  // 4 5 6 7 8
    {0x0A, false}, {0x27, true},  {0x27, false}, {0x33, true},  {0x0D, false},  // 9 : ; < =
    {0x34, true},  {0x35, true},  {0x03, true},                                 // > ? @
    {0x1E, true},  {0x30, true},  {0x2E, true},  {0x20, true},  {0x12, true},   // A-E
    {0x21, true},  {0x22, true},  {0x23, true},  {0x17, true},  {0x24, true},   // F-J
    {0x25, true},  {0x26, true},  {0x32, true},  {0x31, true},  {0x18, true},   // K-O
    {0x19, true},  {0x10, true},  {0x13, true},  {0x1F, true},  {0x14, true},   // P-T
    {0x16, true},  {0x2F, true},  {0x11, true},  {0x2D, true},  {0x15, true},   // U-Y
    {0x2C, true},  {0x1A, false}, {0x2B, false}, {0x1B, false}, {0x07, true},   // Z [ \ ] ^
    {0x0C, true},  {0x29, false},                                               // _ `
    {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false},  // a-e
    {0x21, false}, {0x22, false}, {0x23, false}, {0x17, false}, {0x24, false},  // f-j
    {0x25, false}, {0x26, false}, {0x32, false}, {0x31, false}, {0x18, false},  // k-o
    {0x19, false}, {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false},  // p-t
    {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false}, {0x15, false},  // u-y
    {0x2C, false}, {0x1A, true},  {0x2B, true},  {0x1B, true},  {0x29, true},   // z { | } ~
}};

// The scan code of the key that types the printable ASCII character key.
std::uint8_t keyScan(char key) {
  // Pre: key is 0x20 to 0x7E, the range of the table. The Shift flag is left out, so callers set
  // the modifiers themselves.
  return asciiKeys[static_cast<std::uint8_t>(key) - 0x20].scan;
}

// Both cases of a letter sit on one key. Other characters pass through tolower unchanged, so alt
// can use this for keys such as ';'.
std::uint8_t letterScan(char letter) {
  return keyScan(static_cast<char>(std::tolower(letter)));
}

// Makes a press that buffers w. Keys that buffer nothing build their KeyEvent directly, with
// nullopt as the word.
KeyEvent event(std::uint8_t scan, bool extended, std::uint8_t mods, std::uint16_t w) {
  return KeyEvent{scan, extended, false, mods, w};
}

// Key words of F1-F10 and F11-F12 for plain, Shift, Ctrl and Alt.
std::uint16_t functionWord(int n, std::uint8_t mods) {
  // F11 and F12 have base codes apart from F1-F10, so n is counted from 1 or from 11. Alt outranks
  // Ctrl, and Ctrl outranks Shift: Ctrl-Shift-F3 gives ctrlF1 + 2.
  if (n <= 10) {
    int base = (mods & altMod)    ? extcode::altF1
               : (mods & ctrlMod) ? extcode::ctrlF1
               : (mods & shift)   ? extcode::shiftF1
                                  : extcode::f1;
    return word(static_cast<std::uint8_t>(base + n - 1), 0);
  }
  int base = (mods & altMod)    ? extcode::altF11
             : (mods & ctrlMod) ? extcode::ctrlF11
             : (mods & shift)   ? extcode::shiftF11
                                : extcode::f11;
  return word(static_cast<std::uint8_t>(base + n - 11), 0);
}

// There is no column for Shift: named uses scan as the extended code for both the plain and the
// shifted key.
struct EditKey {
  Named key;
  std::uint8_t scan;
  std::uint8_t ctrlCode;  // extended code with Ctrl
  std::uint8_t altCode;   // extended code with Alt
};

constexpr std::array<EditKey, 10> editKeys = {{
    {Named::Up, scancode::up, extcode::ctrlUp, extcode::altUp},
    {Named::Down, scancode::down, extcode::ctrlDown, extcode::altDown},
    {Named::Left, scancode::left, extcode::ctrlLeft, extcode::altLeft},
    {Named::Right, scancode::right, extcode::ctrlRight, extcode::altRight},
    {Named::Home, scancode::home, extcode::ctrlHome, extcode::altHome},
    {Named::End, scancode::end, extcode::ctrlEnd, extcode::altEnd},
    {Named::PageUp, scancode::pageUp, extcode::ctrlPageUp, extcode::altPageUp},
    {Named::PageDown, scancode::pageDown, extcode::ctrlPageDown, extcode::altPageDown},
    {Named::Insert, scancode::insert, extcode::ctrlInsert, extcode::altInsert},
    {Named::Delete, scancode::del, extcode::ctrlDel, extcode::altDel},
}};

}  // namespace

KeyEvent named(Named key, std::uint8_t mods) {
  if (key >= Named::F1 && key <= Named::F12) {
    // Relies on F1 to F12 standing in order in Named: F12 gives n = 12 and the scan code f11 + 1.
    int n = static_cast<int>(key) - static_cast<int>(Named::F1) + 1;
    auto scan = static_cast<std::uint8_t>(n <= 10 ? scancode::f1 + n - 1 : scancode::f11 + n - 11);
    return event(scan, false, mods, functionWord(n, mods));
  }
  for (const EditKey& k : editKeys) {
    if (k.key != key) continue;
    std::uint8_t code = (mods & altMod) ? k.altCode : (mods & ctrlMod) ? k.ctrlCode : k.scan;
    // The extended flag tells these keys from those of the numeric pad, which share their scan
    // codes.
    return event(k.scan, true, mods, word(code, 0));
  }
  namespace cc = charcode;
  switch (key) {
    case Named::Esc:
      // Alt only clears the character byte; Ctrl and Shift leave the word as it is for plain Esc.
      return event(scancode::esc, false, mods,
                   (mods & altMod) ? word(scancode::esc, 0) : word(scancode::esc, cc::esc));
    case Named::Enter:
      if (mods & altMod) return event(scancode::enter, false, mods, word(extcode::altEnter, 0));
      // Ctrl changes just the character, to a line feed; the scan code in the word stays that of
      // Enter.
      return event(scancode::enter, false, mods,
                   word(scancode::enter, (mods & ctrlMod) ? cc::lineFeed : cc::enter));
    case Named::Backspace:
      if (mods & altMod)
        return event(scancode::backspace, false, mods, word(scancode::backspace, 0));
      return event(scancode::backspace, false, mods,
                   word(scancode::backspace, (mods & ctrlMod) ? cc::ctrlBackspace : cc::backspace));
    case Named::Tab:
      // Tested in the order Alt, Ctrl, Shift. Plain Tab alone buffers a character; the other three
      // have an extended code with 0 below it.
      if (mods & altMod) return event(scancode::tab, false, mods, word(extcode::altTab, 0));
      if (mods & ctrlMod) return event(scancode::tab, false, mods, word(extcode::ctrlTab, 0));
      return event(scancode::tab, false, mods,
                   (mods & shift) ? word(extcode::shiftTab, 0) : word(scancode::tab, cc::tab));
    case Named::Space:
      return event(scancode::space, false, mods, word(scancode::space, cc::space));
    case Named::NumLock:
      // Ctrl-NumLock is the pause key: it buffers nothing.
      return KeyEvent{scancode::numLock, false, false, mods, std::nullopt};
    case Named::PrintScreen:
      if (mods & ctrlMod) {
        return event(scancode::printScreen, true, mods, word(extcode::ctrlPrintScreen, 0));
      }
      // Without Ctrl the key buffers no word, whatever else is held.
      return KeyEvent{scancode::printScreen, true, false, mods, std::nullopt};
    case Named::Break:
      // Break is the Scroll Lock key with Ctrl, so Ctrl is added even when the caller leaves it
      // out of mods.
      return event(scancode::scrollLock, true, static_cast<std::uint8_t>(mods | ctrlMod),
                   breakWord);
    default:
      // A key with no case above gives an empty event: scan code 0 and no word.
      return KeyEvent{};
  }
}

// Finds the press that types the byte c. The switch must come before the range test for 1 to 26:
// Backspace, Tab and Enter (8, 9 and 13) lie in that range and would otherwise turn into Ctrl-H,
// Ctrl-I and Ctrl-M. Line feed (10) has no case and does become Ctrl-J.
KeyEvent character(std::uint8_t c) {
  namespace cc = charcode;
  // Ctrl with a key that has no letter: the code and the key it is typed on.
  auto ctrlWith = [](char key, int mods) {
    std::uint8_t scan = keyScan(key);
    return event(scan, false, static_cast<std::uint8_t>(mods), word(scan, cc::ctrl(key)));
  };
  switch (c) {
    case cc::backspace:
      return named(Named::Backspace);
    case cc::tab:
      return named(Named::Tab);
    case cc::enter:
      return named(Named::Enter);
    case cc::esc:
      return named(Named::Esc);
    case cc::ctrl('@'):
      // Typed as Ctrl-2. The character byte is 0, so the extended code in the high byte is what
      // identifies the key.
      return event(keyScan('2'), false, ctrlMod, word(extcode::ctrl2, 0));
    case cc::ctrl('\\'):
      return ctrlWith('\\', ctrlMod);
    case cc::ctrl(']'):
      return ctrlWith(']', ctrlMod);
    case cc::ctrl('^'):
      // '^' and '_' are shifted characters on a US keyboard, so Shift joins Ctrl for these two but
      // not for '\' and ']'.
      return ctrlWith('^', ctrlMod | shift);
    case cc::ctrl('_'):
      return ctrlWith('_', ctrlMod | shift);
    case cc::ctrlBackspace:
      return event(scancode::backspace, false, ctrlMod,
                   word(scancode::backspace, cc::ctrlBackspace));
    default:
      break;
  }
  // Byte 3 becomes ctrl('c'), whose word is 0x2E03.
  if (c >= 1 && c <= 26) return ctrl(static_cast<char>('a' + c - 1));
  if (c >= 0x20 && c < 0x7F) {
    // '%' (0x25) is entry 5, {0x06, true}: a press with Shift and the word 0x0625.
    AsciiKey k = asciiKeys[c - 0x20];
    return event(k.scan, false, k.shifted ? shift : 0, word(k.scan, c));
  }
  // Bytes from 0x80 up come here, in the form of a character entered with Alt and the numeric pad:
  // there is no scan code, so 0xE1 gives the word 0x00E1.
  return event(0, false, altMod, word(0, c));
}

// Pre: letter is a letter, in either case. Its place in the alphabet is the control code, so 'C'
// and 'c' both give 3.
KeyEvent ctrl(char letter) {
  std::uint8_t scan = letterScan(letter);
  auto code = static_cast<std::uint8_t>(std::tolower(letter) - 'a' + 1);
  return event(scan, false, modifier::ctrl, word(scan, code));
}

KeyEvent alt(char key) {
  // The top row's keys have extended codes of their own, in row order.
  constexpr std::string_view topRow = "1234567890-=";
  // i is 0 for '1', 9 for '0' and 11 for '=', so the twelve extended codes from alt1 on must be
  // consecutive.
  if (std::size_t i = topRow.find(key); i != std::string_view::npos) {
    return event(keyScan(key), false, modifier::alt,
                 word(static_cast<std::uint8_t>(extcode::alt1 + i), 0));
  }
  // The remaining keys keep their own scan code with character 0: Alt-A gives 0x1E00.
  std::uint8_t scan = letterScan(key);
  return event(scan, false, modifier::alt, word(scan, 0));
}

// Gives one press for each byte, in order, without releases and without presses of Shift or Ctrl
// themselves; those show only in modifiers.
std::vector<KeyEvent> text(std::string_view bytes) {
  std::vector<KeyEvent> events;
  events.reserve(bytes.size());
  for (char b : bytes) events.push_back(character(static_cast<std::uint8_t>(b)));
  return events;
}

// Scan code, extended flag and modifiers stay those of the press, so the two can be paired. The
// word is dropped because a release buffers nothing.
KeyEvent releaseOf(const KeyEvent& press) {
  KeyEvent r = press;
  r.release = true;
  r.word.reset();
  return r;
}

}  // namespace pc::keys
