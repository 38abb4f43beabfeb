/*
 * Checks the mapping between the bytes of code page 437 and Unicode, and the UTF-8 written from
 * it. Toward Unicode each byte has a glyph, control codes included; the way back covers just the
 * upper half, since the lower bytes are either typed as themselves or would act as control codes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "host/Cp437.h"

namespace pc::host {
namespace {

TEST(Cp437, GlyphsOfTheCharacterGenerator) {
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(cp437ToUnicode(0x07), U'\u2022');
  EXPECT_EQ(cp437ToUnicode(0x0D), U'\u266A');
  EXPECT_EQ(cp437ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(cp437ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(cp437ToUnicode(0x9E), U'\u20A7');
  EXPECT_EQ(cp437ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(cp437ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a blank, the same as 0x20. The other 255 must differ,
  // 0xFF included, which is a no-break space.
  for (int b = 1; b < 256; ++b) seen.insert(cp437ToUnicode(static_cast<std::uint8_t>(b)));
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, UpperHalfRoundTripsAndTheRestDoesNot) {
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(unicodeToCp437(U'A'), std::nullopt);       // ASCII is typed as itself
  EXPECT_EQ(unicodeToCp437(U'\u263A'), std::nullopt);  // would be a control code
  // This is the glyph of 0x7F, which lies below the upper half.
  EXPECT_EQ(unicodeToCp437(U'\u2302'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);  // no glyph
}

TEST(Cp437, Utf8Encoding) {
  // Byte 0x01 becomes U+263A, three bytes in UTF-8, while 0xE1 becomes U+00DF, two bytes.
  EXPECT_EQ(cp437ToUtf8("A\x01\xE1\xC9\xFF"), "A\xE2\x98\xBA\xC3\x9F\xE2\x95\x94\xC2\xA0");
  // Each length's first and last code point.
  const std::pair<char32_t, std::string> lengths[] = {
      {U'\u007F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& [c, bytes] : lengths) {
    std::string out;
    appendUtf8(out, c);
    EXPECT_EQ(out, bytes) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace pc::host
