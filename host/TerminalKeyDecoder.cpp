#include "host/TerminalKeyDecoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "contract/Expects.h"
#include "host/Cp437.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using keys::Named;
constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrl = modifier::ctrl;
constexpr std::uint8_t alt = modifier::alt;
constexpr std::uint8_t esc = 0x1B;

// A parameter list longer than this is no key: drop it rather than buffer it.
constexpr std::size_t longestSequence = 32;

struct NumberedKey {
  int number;
  Named key;
  std::uint8_t modifiers;  // implied by the number (rxvt and the Linux console send
                           // Shift-F3..F10 as the codes of F13..F20)
};

// CSI number ~ (and rxvt's $ ^ @ suffixes).
constexpr std::array<NumberedKey, 28> tildeKeys = {{
    {1, Named::Home, 0},     {2, Named::Insert, 0},  {3, Named::Delete, 0},
    {4, Named::End, 0},      {5, Named::PageUp, 0},  {6, Named::PageDown, 0},
    {7, Named::Home, 0},     {8, Named::End, 0},     {11, Named::F1, 0},
    {12, Named::F2, 0},      {13, Named::F3, 0},     {14, Named::F4, 0},
    {15, Named::F5, 0},      {17, Named::F6, 0},     {18, Named::F7, 0},
    {19, Named::F8, 0},      {20, Named::F9, 0},     {21, Named::F10, 0},
    {23, Named::F11, 0},     {24, Named::F12, 0},    {25, Named::F3, shift},
    {26, Named::F4, shift},  {28, Named::F5, shift}, {29, Named::F6, shift},
    {31, Named::F7, shift},  {32, Named::F8, shift}, {33, Named::F9, shift},
    {34, Named::F10, shift},
}};

struct LetterKey {
  char final;
  Named key;
  std::uint8_t modifiers;
};

// CSI [1;m] letter.
constexpr std::array<LetterKey, 15> csiLetterKeys = {{
    {'A', Named::Up, 0},
    {'B', Named::Down, 0},
    {'C', Named::Right, 0},
    {'D', Named::Left, 0},
    {'H', Named::Home, 0},
    {'F', Named::End, 0},
    {'P', Named::F1, 0},
    {'Q', Named::F2, 0},
    {'R', Named::F3, 0},
    {'S', Named::F4, 0},
    {'Z', Named::Tab, shift},
    {'a', Named::Up, shift},  // rxvt's shifted cursor keys
    {'b', Named::Down, shift},
    {'c', Named::Right, shift},
    {'d', Named::Left, shift},
}};

// SS3 [m] letter.
constexpr std::array<LetterKey, 15> ss3Keys = {{
    {'A', Named::Up, 0},
    {'B', Named::Down, 0},
    {'C', Named::Right, 0},
    {'D', Named::Left, 0},
    {'H', Named::Home, 0},
    {'F', Named::End, 0},
    {'P', Named::F1, 0},
    {'Q', Named::F2, 0},
    {'R', Named::F3, 0},
    {'S', Named::F4, 0},
    {'M', Named::Enter, 0},  // keypad Enter
    {'a', Named::Up, ctrl},  // rxvt's Ctrl with the cursor keys
    {'b', Named::Down, ctrl},
    {'c', Named::Right, ctrl},
    {'d', Named::Left, ctrl},
}};

// The Linux console's F1-F5: ESC [ [ A..E.
constexpr std::array<Named, 5> linuxFunctionKeys = {Named::F1, Named::F2, Named::F3, Named::F4,
                                                    Named::F5};

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8). Meta counts as Alt.
std::uint8_t xtermModifiers(int parameter) {
  if (parameter <= 1) return 0;
  int bits = parameter - 1;
  std::uint8_t m = 0;
  if (bits & 1) m |= shift;
  if (bits & (2 | 8)) m |= alt;
  if (bits & 4) m |= ctrl;
  return m;
}

KeyEvent plainByte(std::uint8_t b) {
  switch (b) {
    case 0x08:
    case 0x7F:
      return keys::named(Named::Backspace);
    default:
      return keys::character(b);
  }
}

bool isLetter(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Ctrl-Alt-P and Ctrl-Alt-S, Alt with the control code c, stand for the PC keys no
// terminal has: Ctrl-PrtSc (the printer echo's switch) and Ctrl-NumLock (the pause).
// Ctrl-P and Ctrl-S alone stay the characters 16 and 19, which answers may hold.
std::optional<KeyEvent> ctrlAltKey(std::uint8_t c) {
  if (c == charcode::ctrl('p')) return keys::named(Named::PrintScreen, ctrl);
  if (c == charcode::ctrl('s')) return keys::named(Named::NumLock, ctrl);
  return std::nullopt;
}

// Alt with the key that types c, for ESC c; none when Alt gives that key no code.
std::optional<KeyEvent> altKey(std::uint8_t c) {
  if (isLetter(c)) {
    KeyEvent e = keys::alt(static_cast<char>(c | 0x20));
    if (c < 'a') e.modifiers |= shift;
    return e;
  }
  if ((c >= '0' && c <= '9') || c == '-' || c == '=') return keys::alt(static_cast<char>(c));
  switch (c) {
    case 0x0D:
      return keys::named(Named::Enter, alt);
    case 0x08:
    case 0x7F:
      return keys::named(Named::Backspace, alt);
    case 0x09:
      return keys::named(Named::Tab, alt);
    default:
      return ctrlAltKey(c);
  }
}

struct Parameters {
  std::array<int, 4> values{};  // -1: omitted
  std::size_t count = 0;
  bool valid = true;
  int at(std::size_t i, int fallback) const {
    return i < count && values[i] >= 0 ? values[i] : fallback;
  }
};

// Pre: text holds only parameter bytes 0x30-0x3F.
Parameters parseParameters(BytesView text) {
  KV_EXPECTS(
      std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x30 && ch <= 0x3F; }));
  Parameters p;
  if (text.empty()) return p;
  p.count = 1;
  p.values[0] = -1;
  for (char ch : text) {
    if (ch == ';') {
      if (p.count == p.values.size()) return Parameters{{}, 0, false};
      p.values[p.count++] = -1;
    } else if (ch >= '0' && ch <= '9') {
      int& v = p.values[p.count - 1];
      v = (v < 0 ? 0 : v) * 10 + (ch - '0');
      if (v > 9999) return Parameters{{}, 0, false};
    } else {
      return Parameters{{}, 0, false};  // private markers and sub-parameters
    }
  }
  return p;
}

// Whether c after ESC ] (OSC) or ESC P (DCS) starts a string a terminal answers:
// OSC digits ; ... or OSC l/L (a title), DCS 1 $ r, DCS 1 + r, DCS > |, DCS ! |.
bool startsAnswerString(std::uint8_t introducer, std::uint8_t c) {
  const bool digit = c >= '0' && c <= '9';
  if (introducer == ']') return digit || c == 'l' || c == 'L';
  return digit || c == '>' || c == '!';
}

// Whether the CSI parameters are one plain number, after which rxvt's '$' is a final
// byte (Shift) rather than an intermediate.
bool plainNumber(BytesView parameters) {
  if (parameters.empty()) return false;
  for (char ch : parameters) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// The modifiers of a key sequence's second parameter; none when it is not a
// modifier xterm sends (the key is then unknown).
std::optional<std::uint8_t> modifierParameter(const Parameters& p) {
  if (p.count < 2) return std::uint8_t{0};
  int m = p.at(1, 1);
  if (p.count > 2 || m < 2 || m > 16) return std::nullopt;
  return xtermModifiers(m);
}

}  // namespace

std::vector<TerminalInput> TerminalKeyDecoder::feed(BytesView bytes) {
  partial_.append(bytes);
  std::vector<TerminalInput> out;
  std::size_t pos = 0;
  while (pos < partial_.size()) {
    if (junk_ != Junk::None) {
      const std::size_t skipped = skipJunk(BytesView(partial_).substr(pos));
      if (skipped == 0 && junk_ != Junk::None) break;
      pos += skipped;
      continue;
    }
    Step step = decodeOne(BytesView(partial_).substr(pos));
    if (step.consumed == 0) break;
    pos += step.consumed;
    if (step.input) out.push_back(*step.input);
  }
  partial_.erase(0, pos);
  return out;
}

bool TerminalKeyDecoder::eightBitControls() const {
  return charset_ != nullptr && charset_->kind() != TerminalCharset::Kind::Utf8 &&
         charset_->kind() != TerminalCharset::Kind::Cp437;
}

std::size_t TerminalKeyDecoder::skipString(BytesView bytes) {
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::uint8_t b = byteAt(bytes, n);
    // BEL ends it, CAN and SUB cancel it, and so does ST in a single-byte set.
    if (b == 0x07 || b == 0x18 || b == 0x1A || (b == 0x9C && eightBitControls())) {
      junk_ = Junk::None;
      return n + 1;
    }
    if (b == esc) {
      if (n + 1 == bytes.size()) return n;  // ST or a sequence: the next byte tells
      junk_ = Junk::None;
      return byteAt(bytes, n + 1) == '\\' ? n + 2 : n;
    }
    if (b < 0x20) {
      junk_ = Junk::None;
      return n;
    }
  }
  return bytes.size();
}

std::size_t TerminalKeyDecoder::skipJunk(BytesView bytes) {
  if (junk_ == Junk::String) return skipString(bytes);
  std::size_t n = 0;
  for (; n < bytes.size(); ++n) {
    const std::uint8_t b = byteAt(bytes, n);
    if (junk_ == Junk::Parameters && b >= 0x30 && b <= 0x3F) {
      if (b > '9') junkDollarEnds_ = false;
      continue;
    }
    const bool dollarEnds = junk_ == Junk::Parameters && junkDollarEnds_ && b == '$';
    if (b >= 0x20 && b <= 0x2F && !dollarEnds) {
      junk_ = Junk::Intermediates;
      continue;
    }
    // The final byte goes with the sequence; any other byte is decoded anew.
    const bool final = dollarEnds || (b >= 0x40 && b <= 0x7E);
    junk_ = Junk::None;
    return final ? n + 1 : n;
  }
  return n;
}

std::vector<TerminalInput> TerminalKeyDecoder::flushPending() {
  std::vector<TerminalInput> out;
  if (junk_ == Junk::String) {
    // Nothing of a string is held but an ESC at its end, which may begin its ST: that
    // goes with the string. A string that has only paused goes on.
    if (!partial_.empty()) junk_ = Junk::None;
    partial_.clear();
    return out;
  }
  // ESC ESC with no sequence after it in time: the first is the Esc key.
  while (partial_.size() >= 2 && byteAt(partial_, 0) == esc && byteAt(partial_, 1) == esc) {
    out.push_back(keys::named(Named::Esc));
    partial_.erase(0, 1);
    std::vector<TerminalInput> rest = feed("");
    out.insert(out.end(), rest.begin(), rest.end());
  }
  if (partial_ == "\x1b") {
    out.push_back(keys::named(Named::Esc));
  } else if (partial_.size() == 2 && byteAt(partial_, 0) == esc) {
    std::uint8_t c = byteAt(partial_, 1);
    if (c == '[') {
      out.push_back(keys::alt('['));
    } else if (c == ']') {
      out.push_back(keys::named(Named::Esc));
      out.push_back(plainByte(c));
    } else if (auto k = altKey(c)) {
      out.push_back(*k);
    }
  } else {
    skipAnswerCutShort();
  }
  partial_.clear();
  return out;
}

// A terminal's answer whose rest is late: the rest is dropped when it comes, up to
// its final byte.
void TerminalKeyDecoder::skipAnswerCutShort() {
  if (partial_.size() < 2) return;
  const bool csi8 = eightBitControls() && byteAt(partial_, 0) == 0x9B;
  const bool csi7 = byteAt(partial_, 0) == esc && byteAt(partial_, 1) == '[';
  if (!csi7 && !csi8) return;
  const std::size_t start = csi7 ? 2 : 1;
  if (start >= partial_.size()) return;
  std::size_t i = start;
  while (i < partial_.size() && byteAt(partial_, i) >= 0x30 && byteAt(partial_, i) <= 0x3F) ++i;
  const std::uint8_t first = byteAt(partial_, start);
  const bool marked = first >= 0x3C && first <= 0x3F;
  if (i < partial_.size()) {
    junk_ = Junk::Intermediates;  // held back only by intermediate bytes
  } else if (marked) {
    junk_ = Junk::Parameters;
    junkDollarEnds_ = false;
  }
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeOne(BytesView bytes) {
  std::uint8_t b = byteAt(bytes, 0);
  if (b == esc) return decodeEscape(bytes);
  if (b < 0x80) return {1, plainByte(b)};
  if (charset_ != nullptr && charset_->kind() != TerminalCharset::Kind::Utf8) {
    return decodeEightBit(bytes);
  }
  return decodeUtf8(bytes);
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeEightBit(BytesView bytes) {
  const std::uint8_t b = byteAt(bytes, 0);
  if (charset_->kind() == TerminalCharset::Kind::Cp437) return {1, keys::character(b)};
  if (b == 0x90 || b == 0x9D) {
    junk_ = Junk::String;  // DCS and OSC: a terminal's answer
    return {1, std::nullopt};
  }
  if (b == 0x9B || b == 0x8F) {
    // The 8-bit forms of ESC [ and ESC O: decoded as those, one byte shorter.
    const Bytes seven = Bytes(b == 0x9B ? "\x1b[" : "\x1bO") + Bytes(bytes.substr(1));
    const Step step = b == 0x9B ? decodeCsi(seven) : decodeSs3(seven);
    return step.consumed == 0 ? Step{} : Step{step.consumed - 1, step.input};
  }
  if (b < 0xA0) return {1, std::nullopt};  // other C1 codes
  if (charset_->kind() == TerminalCharset::Kind::Ascii) {
    return {1, altKey(static_cast<std::uint8_t>(b & 0x7F))};  // 8-bit Meta
  }
  if (const auto character = charset_->typed(b)) return {1, keys::character(*character)};
  return {1, std::nullopt};
}

void TerminalKeyDecoder::addKeyStrings(const std::vector<TerminalKeyString>& strings) {
  for (const TerminalKeyString& string : strings) {
    if (string.sequence.size() >= 2 && byteAt(string.sequence, 0) == esc) {
      keyStrings_.emplace_back(string.sequence, keys::named(string.key, string.modifiers));
    }
  }
}

std::optional<TerminalKeyDecoder::Step> TerminalKeyDecoder::decodeKeyString(BytesView bytes) const {
  const std::pair<Bytes, KeyEvent>* longest = nullptr;
  bool mayGrow = false;
  for (const auto& entry : keyStrings_) {
    const Bytes& sequence = entry.first;
    if (bytes.starts_with(sequence)) {
      if (longest == nullptr || sequence.size() > longest->first.size()) longest = &entry;
    } else if (BytesView(sequence).starts_with(bytes)) {
      mayGrow = true;
    }
  }
  if (longest != nullptr) return Step{longest->first.size(), longest->second};
  if (mayGrow) return Step{};
  return std::nullopt;
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeEscape(BytesView bytes) {
  if (bytes.size() < 2) return {};
  if (const auto described = decodeKeyString(bytes)) return *described;
  std::uint8_t c = byteAt(bytes, 1);
  if (c == ']' || c == 'P') {
    // A terminal's answer, or Esc and ']' or Alt-P: the next byte tells.
    if (bytes.size() < 3) return {};
    if (startsAnswerString(c, byteAt(bytes, 2))) {
      junk_ = Junk::String;
      return {2, std::nullopt};
    }
  }
  if (c == '[') return decodeCsi(bytes);
  if (c == 'O') return decodeSs3(bytes);
  if (c == esc) {
    // ESC before a key's own sequence is that key with Alt (a terminal whose Alt
    // sends ESC first); before anything else the first ESC is the Esc key.
    if (bytes.size() < 3) return {};
    std::uint8_t d = byteAt(bytes, 2);
    if (d == '[' || d == 'O') {
      BytesView rest = bytes.substr(1);
      Step inner = d == '[' ? decodeCsi(rest, alt) : decodeSs3(rest, alt);
      if (inner.consumed == 0) return {};
      if (inner.input && std::holds_alternative<KeyEvent>(*inner.input)) {
        return {1 + inner.consumed, inner.input};
      }
      return {1 + inner.consumed, std::nullopt};
    }
  }
  if (auto k = altKey(c)) return {2, *k};
  // Esc followed by something that is no Alt key: the Esc key, and the rest anew.
  return {1, keys::named(Named::Esc)};
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeCsi(BytesView bytes, std::uint8_t with) {
  if (bytes.size() < 3) return {};
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return {};
    std::uint8_t f = byteAt(bytes, 3);
    if (f >= 'A' && f <= 'E') return {4, keys::named(linuxFunctionKeys[f - 'A'], with)};
    return {f >= 0x20 && f < 0x7F ? std::size_t{4} : std::size_t{3}, std::nullopt};
  }
  auto within = [&](std::size_t at, int low, int high) {
    return byteAt(bytes, at) >= low && byteAt(bytes, at) <= high;
  };
  std::size_t i = 2;
  while (i < bytes.size() && within(i, 0x30, 0x3F)) ++i;
  std::size_t parametersEnd = i;
  // rxvt ends a key's sequence with '$' (Shift) after its number, which ECMA-48 would
  // read as an intermediate; after anything else it is one (DECRPM's CSI n ; m $ y).
  const bool dollarEnds = plainNumber(bytes.substr(2, parametersEnd - 2));
  if (i < bytes.size() && !(bytes[i] == '$' && dollarEnds)) {
    while (i < bytes.size() && within(i, 0x20, 0x2F)) ++i;
  }
  if (i == bytes.size()) {
    if (i <= longestSequence) return {};  // no final byte yet
    // A sequence that long is no key: it is dropped up to its final byte, also when
    // that comes in a later read.
    junk_ = i > parametersEnd ? Junk::Intermediates : Junk::Parameters;
    junkDollarEnds_ = dollarEnds;
    return {i, std::nullopt};
  }
  std::uint8_t final = byteAt(bytes, i);
  if (final != '$' && !within(i, 0x40, 0x7E)) {
    // A byte that belongs in no sequence: drop what came before it, decode it anew.
    return {i, std::nullopt};
  }
  ++i;
  if (i - 1 != parametersEnd || i > longestSequence) return {i, std::nullopt};

  Parameters p = parseParameters(bytes.substr(2, parametersEnd - 2));
  if (!p.valid) return {i, std::nullopt};

  if (final == 'R' && awaitingReport_ && p.count == 2) {
    awaitingReport_ = false;
    return {i, CursorReport{{p.at(0, 1), p.at(1, 1)}}};
  }

  if (final == '~' || final == '$' || final == '^' || final == '@') {
    std::uint8_t suffix = final == '$'   ? shift
                          : final == '^' ? ctrl
                          : final == '@' ? ctrl | shift
                                         : 0;
    auto mods = modifierParameter(p);
    if (!mods || p.count == 0) return {i, std::nullopt};
    int number = p.at(0, 0);
    for (const NumberedKey& k : tildeKeys) {
      if (k.number == number) {
        return {i,
                keys::named(k.key, static_cast<std::uint8_t>(k.modifiers | suffix | *mods | with))};
      }
    }
    return {i, std::nullopt};
  }

  for (const LetterKey& k : csiLetterKeys) {
    if (k.final != static_cast<char>(final)) continue;
    auto mods = modifierParameter(p);
    if (!mods || p.at(0, 1) != 1) return {i, std::nullopt};
    return {i, keys::named(k.key, static_cast<std::uint8_t>(k.modifiers | *mods | with))};
  }
  return {i, std::nullopt};
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeSs3(BytesView bytes, std::uint8_t with) {
  std::size_t i = 2;
  int modifierDigits = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && modifierDigits < 2) {
    ++i;
    ++modifierDigits;
  }
  if (i == bytes.size()) return {};
  std::uint8_t final = byteAt(bytes, i);
  if (final < 0x40 || final > 0x7E) return {i, std::nullopt};
  int m = modifierDigits == 0 ? 1 : std::stoi(std::string(bytes.substr(2, i - 2)));
  for (const LetterKey& k : ss3Keys) {
    if (k.final == static_cast<char>(final)) {
      return {i + 1, keys::named(
                         k.key, static_cast<std::uint8_t>(k.modifiers | xtermModifiers(m) | with))};
    }
  }
  return {i + 1, std::nullopt};
}

TerminalKeyDecoder::Step TerminalKeyDecoder::decodeUtf8(BytesView bytes) {
  std::uint8_t lead = byteAt(bytes, 0);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) return {1, std::nullopt};  // a stray continuation or invalid lead
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return {};
    std::uint8_t next = byteAt(bytes, k);
    bool valid = next >= 0x80 && next <= 0xBF;
    if (k == 1) {
      // Overlong forms, surrogates and values past U+10FFFF.
      if (lead == 0xE0 && next < 0xA0) valid = false;
      if (lead == 0xED && next > 0x9F) valid = false;
      if (lead == 0xF0 && next < 0x90) valid = false;
      if (lead == 0xF4 && next > 0x8F) valid = false;
    }
    if (!valid) return {k, std::nullopt};
    c = (c << 6) | (next & 0x3F);
  }
  // A C1 code is a control code with the eighth bit set: a Meta key of a terminal
  // that sets that bit (xterm's default) in a UTF-8 locale.
  if (c >= 0x80 && c < 0xA0) return {length, ctrlAltKey(static_cast<std::uint8_t>(c - 0x80))};
  auto b = unicodeToCp437(c);
  if (!b) return {length, std::nullopt};
  return {length, keys::character(*b)};
}

}  // namespace pc::host
