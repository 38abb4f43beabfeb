/*
 * Translates between code page 437 bytes and Unicode through two constant glyph tables, and
 * encodes code points as UTF-8. Going to Unicode, a byte indexes a table directly or, in the ASCII
 * range, passes through unchanged. Going back, a binary search runs over a copy of the high table
 * sorted by glyph, so the two directions cannot drift apart. Text conversion chains the byte
 * look-up and the UTF-8 encoder one byte at a time.
 */
#include "host/Cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "contract/Expects.h"

namespace pc::host {
namespace {

// Glyphs of 0x00-0x1F, 0x7F and 0x80-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Position is meaning here: the entry at index i is the glyph of byte 0x80 + i, so inserting or
// swapping entries changes both directions. The glyphs must stay distinct, or the reverse look-up
// would find just one of the bytes sharing a glyph.
constexpr std::array<char32_t, 128> highGlyphs = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// (glyph, byte) for 0x80-0xFF sorted by glyph, for the reverse look-up.
std::array<std::pair<char32_t, std::uint8_t>, 128> makeReverse() {
  std::array<std::pair<char32_t, std::uint8_t>, 128> r{};
  for (std::size_t i = 0; i < highGlyphs.size(); ++i) {
    r[i] = {highGlyphs[i], static_cast<std::uint8_t>(0x80 + i)};
  }
  // Pairs compare by glyph first, which gives the order that the binary search in unicodeToCp437
  // depends on.
  std::sort(r.begin(), r.end());
  return r;
}

// Filled at run time during static initialization, so an initializer in another source file must
// not count on it being ready.
const std::array<std::pair<char32_t, std::uint8_t>, 128> reverseGlyphs = makeReverse();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) {
  if (b < 0x20) return lowGlyphs[b];
  if (b < 0x7F) return b;
  if (b == 0x7F) return U'\u2302';
  return highGlyphs[b - 0x80];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
  // Byte 0 sorts before every stored byte, so the search lands on the entry for c itself when
  // there is one: U+00E9 finds 0x82.
  auto it = std::lower_bound(reverseGlyphs.begin(), reverseGlyphs.end(),
                             std::pair<char32_t, std::uint8_t>{c, 0});
  // Without an exact match the search stops at the next larger glyph; 'A' stops at U+00A0 and
  // gives none. Look-alikes are not folded: U+00B5 is found, the Greek mu U+03BC is not.
  if (it == reverseGlyphs.end() || it->first != c) return std::nullopt;
  return it->second;
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
  KV_EXPECTS(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
  auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // The top four bits go in the lead byte, then six in each continuation byte: U+2591 becomes E2
    // 96 91.
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string cp437ToUtf8(BytesView text) {
  std::string out;
  // Every glyph in the tables lies below U+10000 and takes at most three bytes, so the appends
  // never outgrow this reservation.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) appendUtf8(out, cp437ToUnicode(byteAt(text, i)));
  return out;
}

}  // namespace pc::host
