#include "pc/Keys.h"

#include <array>
#include <cctype>

namespace pc::keys {
namespace {

constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrlMod = modifier::ctrl;
constexpr std::uint8_t altMod = modifier::alt;

std::uint16_t word(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// Scan codes of printable ASCII 0x20..0x7E on a US keyboard, and whether Shift is held.
struct AsciiKey {
  std::uint8_t scan;
  bool shifted;
};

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

std::uint8_t letterScan(char letter) {
  return asciiKeys[static_cast<std::uint8_t>(std::tolower(letter)) - 0x20].scan;
}

KeyEvent event(std::uint8_t scan, bool extended, std::uint8_t mods, std::uint16_t w) {
  return KeyEvent{scan, extended, false, mods, w};
}

// Key words of F1-F10 and F11-F12 for plain, Shift, Ctrl and Alt.
std::uint16_t functionWord(int n, std::uint8_t mods) {
  if (n <= 10) {
    int base = (mods & altMod) ? 0x68 : (mods & ctrlMod) ? 0x5E : (mods & shift) ? 0x54 : 0x3B;
    return word(static_cast<std::uint8_t>(base + n - 1), 0);
  }
  int base = (mods & altMod) ? 0x8B : (mods & ctrlMod) ? 0x89 : (mods & shift) ? 0x87 : 0x85;
  return word(static_cast<std::uint8_t>(base + n - 11), 0);
}

struct EditKey {
  Named key;
  std::uint8_t scan;
  std::uint8_t ctrlCode;  // extended code with Ctrl
  std::uint8_t altCode;   // extended code with Alt
};

constexpr std::array<EditKey, 10> editKeys = {{
    {Named::Up, 0x48, 0x8D, 0x98},
    {Named::Down, 0x50, 0x91, 0xA0},
    {Named::Left, 0x4B, 0x73, 0x9B},
    {Named::Right, 0x4D, 0x74, 0x9D},
    {Named::Home, 0x47, 0x77, 0x97},
    {Named::End, 0x4F, 0x75, 0x9F},
    {Named::PageUp, 0x49, 0x84, 0x99},
    {Named::PageDown, 0x51, 0x76, 0xA1},
    {Named::Insert, 0x52, 0x92, 0xA2},
    {Named::Delete, 0x53, 0x93, 0xA3},
}};

}  // namespace

KeyEvent named(Named key, std::uint8_t mods) {
  if (key >= Named::F1 && key <= Named::F12) {
    int n = static_cast<int>(key) - static_cast<int>(Named::F1) + 1;
    std::uint8_t scan = static_cast<std::uint8_t>(n <= 10 ? 0x3B + n - 1 : 0x57 + n - 11);
    return event(scan, false, mods, functionWord(n, mods));
  }
  for (const EditKey& k : editKeys) {
    if (k.key != key) continue;
    std::uint8_t code = (mods & altMod) ? k.altCode : (mods & ctrlMod) ? k.ctrlCode : k.scan;
    return event(k.scan, true, mods, word(code, 0));
  }
  switch (key) {
    case Named::Esc:
      return event(0x01, false, mods, (mods & altMod) ? word(0x01, 0) : word(0x01, 0x1B));
    case Named::Enter:
      if (mods & altMod) return event(0x1C, false, mods, word(0xA6, 0));
      return event(0x1C, false, mods, word(0x1C, (mods & ctrlMod) ? 0x0A : 0x0D));
    case Named::Backspace:
      if (mods & altMod) return event(0x0E, false, mods, word(0x0E, 0));
      return event(0x0E, false, mods, word(0x0E, (mods & ctrlMod) ? 0x7F : 0x08));
    case Named::Tab:
      if (mods & altMod) return event(0x0F, false, mods, word(0xA5, 0));
      if (mods & ctrlMod) return event(0x0F, false, mods, word(0x94, 0));
      return event(0x0F, false, mods, (mods & shift) ? word(0x0F, 0) : word(0x0F, 0x09));
    case Named::Space:
      return event(0x39, false, mods, word(0x39, 0x20));
    case Named::NumLock:
      // Ctrl-NumLock is the pause key: it buffers nothing.
      return KeyEvent{0x45, false, false, mods, std::nullopt};
    case Named::PrintScreen:
      if (mods & ctrlMod) return event(0x37, true, mods, word(0x72, 0));
      return KeyEvent{0x37, true, false, mods, std::nullopt};
    case Named::Break:
      return event(0x46, true, static_cast<std::uint8_t>(mods | ctrlMod), breakWord);
    default:
      return KeyEvent{};
  }
}

KeyEvent character(std::uint8_t c) {
  switch (c) {
    case 0x08:
      return named(Named::Backspace);
    case 0x09:
      return named(Named::Tab);
    case 0x0D:
      return named(Named::Enter);
    case 0x1B:
      return named(Named::Esc);
    case 0x00:
      return event(0x03, false, ctrlMod, word(0x03, 0));  // Ctrl-2
    case 0x1C:
      return event(0x2B, false, ctrlMod, word(0x2B, 0x1C));
    case 0x1D:
      return event(0x1B, false, ctrlMod, word(0x1B, 0x1D));
    case 0x1E:
      return event(0x07, false, ctrlMod | shift, word(0x07, 0x1E));
    case 0x1F:
      return event(0x0C, false, ctrlMod | shift, word(0x0C, 0x1F));
    case 0x7F:
      return event(0x0E, false, ctrlMod, word(0x0E, 0x7F));
    default:
      break;
  }
  if (c >= 1 && c <= 26) return ctrl(static_cast<char>('a' + c - 1));
  if (c >= 0x20 && c < 0x7F) {
    AsciiKey k = asciiKeys[c - 0x20];
    return event(k.scan, false, k.shifted ? shift : 0, word(k.scan, c));
  }
  return event(0, false, altMod, word(0, c));
}

KeyEvent ctrl(char letter) {
  std::uint8_t scan = letterScan(letter);
  auto code = static_cast<std::uint8_t>(std::tolower(letter) - 'a' + 1);
  return event(scan, false, modifier::ctrl, word(scan, code));
}

KeyEvent alt(char key) {
  if (key >= '1' && key <= '9') {
    return event(static_cast<std::uint8_t>(0x02 + key - '1'), false, modifier::alt,
                 word(static_cast<std::uint8_t>(0x78 + key - '1'), 0));
  }
  if (key == '0') return event(0x0B, false, modifier::alt, word(0x81, 0));
  if (key == '-') return event(0x0C, false, modifier::alt, word(0x82, 0));
  if (key == '=') return event(0x0D, false, modifier::alt, word(0x83, 0));
  std::uint8_t scan = letterScan(key);
  return event(scan, false, modifier::alt, word(scan, 0));
}

std::vector<KeyEvent> text(std::string_view bytes) {
  std::vector<KeyEvent> events;
  events.reserve(bytes.size());
  for (char b : bytes) events.push_back(character(static_cast<std::uint8_t>(b)));
  return events;
}

KeyEvent releaseOf(const KeyEvent& press) {
  KeyEvent r = press;
  r.release = true;
  r.word.reset();
  return r;
}

}  // namespace pc::keys
