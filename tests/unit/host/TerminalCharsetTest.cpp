#include <gtest/gtest.h>

#include "host/TerminalCharset.h"
#include "host/TerminalKeyDecoder.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using keys::Named;

// Outside UTF-8 each glyph is one byte the terminal shows, never a control code it
// would act on.
TEST(TerminalCharset, EveryGlyphIsOneCellInEveryCharacterSet) {
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "cp437"}) {
    SCOPED_TRACE(codeset);
    const TerminalCharset charset = TerminalCharset::named(codeset);
    for (int b = 0; b < 256; ++b) {
      const std::string& glyph = charset.glyph(static_cast<std::uint8_t>(b));
      ASSERT_EQ(glyph.size(), 1u) << b;
      const auto shown = static_cast<std::uint8_t>(glyph[0]);
      EXPECT_TRUE(shown >= 0x20 && shown != 0x7F) << b;
      // In the ISO 8859 sets 0x80-0x9F are C1 control codes.
      if (std::string(codeset).starts_with("ISO")) {
        EXPECT_FALSE(shown >= 0x80 && shown < 0xA0) << b;
      }
    }
  }
}

TEST(TerminalCharset, GlyphsAreSentAsTheTerminalsCharactersOrTheClosestAscii) {
  const struct {
    const char* codeset;
    std::uint8_t glyph;
    const char* sent;
  } cases[] = {
      {"ISO-8859-1", 0x82, "\xE9"},   // e acute
      {"ISO-8859-1", 0xC4, "-"},      // line drawing is not in Latin-1
      {"ISO-8859-1", 0xF8, "\xB0"},   // degree sign
      {"ANSI_X3.4-1968", 0x82, "e"},  // the letter without its accent
      {"ANSI_X3.4-1968", 0xBA, "|"},  // double vertical line
      {"ANSI_X3.4-1968", 0xDB, "#"},  // full block
      {"ANSI_X3.4-1968", 'K', "K"},
      {"cp437", 0xC9, "\xC9"},  // raw code page 437
      {"cp437", 0x1B, "<"},     // the arrow glyph, not ESC
      {"UTF-8", 0xC4, "\xE2\x94\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + std::to_string(c.glyph));
    EXPECT_EQ(TerminalCharset::named(c.codeset).glyph(c.glyph), c.sent);
  }
}

std::vector<TerminalInput> typed(const TerminalCharset& charset, const std::string& bytes) {
  TerminalKeyDecoder decoder;
  decoder.useCharset(&charset);
  std::vector<TerminalInput> all;
  for (const char b : bytes) {  // byte by byte: the 8-bit sequences may be cut anywhere
    const auto part = decoder.feed(std::string(1, b));
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(TerminalCharset, EightBitInputIsReadAsTheCharacterSetHasIt) {
  const TerminalCharset ascii = TerminalCharset::named("ANSI_X3.4-1968");
  const TerminalCharset latin1 = TerminalCharset::named("ISO-8859-1");
  const TerminalCharset cp437 = TerminalCharset::named("cp437");
  const TerminalCharset utf8 = TerminalCharset::utf8();
  const struct {
    const TerminalCharset& charset;
    std::string bytes;
    std::vector<TerminalInput> keys;
  } cases[] = {
      {ascii, "\x8FP", {keys::named(Named::F1)}},  // 8-bit SS3
      {ascii,
       "\x9B"
       "11~",
       {keys::named(Named::F1)}},  // 8-bit CSI
      {ascii,
       "\x9B"
       "A"
       "x",
       {keys::named(Named::Up), keys::character('x')}},
      {ascii,
       "\x85"
       "x",
       {keys::character('x')}},                   // other C1: dropped
      {ascii, "\xE1", {keys::alt('a')}},          // 8-bit Meta
      {latin1, "\xE9", {keys::character(0x82)}},  // e acute
      {latin1,
       "\x9B"
       "2~",
       {keys::named(Named::Insert)}},
      {cp437, "\x82\x9B", {keys::character(0x82), keys::character(0x9B)}},
      {utf8, "\xC3\xA9", {keys::character(0x82)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset.name() + " " + c.bytes);
    EXPECT_EQ(typed(c.charset, c.bytes), c.keys);
  }
}

}  // namespace
}  // namespace pc::host
