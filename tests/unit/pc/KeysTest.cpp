/*
 * Compares the key events built by pc::keys with fixed values, one table row for each key. The
 * first test looks mainly at the BIOS word, the second at the scan code, the E0 flag and the
 * modifiers. The same key can appear in both, because its word and its scan code need not agree.
 */
#include <gtest/gtest.h>

#include "pc/Keys.h"

namespace {

using pc::keys::Named;
namespace mod = pc::modifier;

struct WordCase {
  pc::KeyEvent event;
  std::uint16_t word;
};

TEST(Keys, BiosKeyWords) {
  // For a plain character the high byte is the scan code and the low byte the character: 'a' is
  // 0x1E and 0x61. 0xE1 has no scan code in its word. F12 is 0x86, not 0x3B + 11 = 0x46, so the
  // function keys do not form one run.
  const WordCase cases[] = {
      {pc::keys::character('a'), 0x1E61},
      {pc::keys::character('A'), 0x1E41},
      {pc::keys::character('S'), 0x1F53},
      {pc::keys::character('s'), 0x1F73},
      {pc::keys::character(' '), 0x3920},
      {pc::keys::character('\\'), 0x2B5C},
      {pc::keys::character('\r'), 0x1C0D},
      {pc::keys::character(3), 0x2E03},
      {pc::keys::character(0xE1), 0x00E1},
      {pc::keys::function(1), 0x3B00},
      {pc::keys::function(2), 0x3C00},
      {pc::keys::function(1, mod::shift), 0x5400},
      {pc::keys::function(1, mod::ctrl), 0x5E00},
      {pc::keys::function(1, mod::alt), 0x6800},
      {pc::keys::function(12), 0x8600},
      {pc::keys::named(Named::Up), 0x4800},
      {pc::keys::named(Named::Left, mod::ctrl), 0x7300},
      {pc::keys::named(Named::Home, mod::ctrl), 0x7700},
      {pc::keys::named(Named::Tab, mod::shift), 0x0F00},
      {pc::keys::named(Named::Enter, mod::ctrl), 0x1C0A},
      {pc::keys::named(Named::Tab, mod::alt), 0xA500},
      {pc::keys::alt('x'), 0x2D00},
      {pc::keys::alt('1'), 0x7800},
      {pc::keys::alt('='), 0x8300},
      {pc::keys::named(Named::Break), pc::breakWord},
  };
  for (const WordCase& c : cases) {
    // The word is optional, as Ctrl+NumLock below shows, so it must be checked before it is
    // dereferenced.
    ASSERT_TRUE(c.event.word.has_value());
    EXPECT_EQ(*c.event.word, c.word) << std::hex << c.word;
  }
  EXPECT_FALSE(pc::keys::named(Named::NumLock, mod::ctrl).word.has_value());
  EXPECT_EQ(pc::keys::function(1).scan, 0x3B);
  EXPECT_FALSE(pc::keys::function(1).extended);
  EXPECT_TRUE(pc::keys::named(Named::Up).extended);
}

// What the keyboard interrupt sees besides the word: the modifiers a typed character
// needs held, and whether the key sends the E0 prefix.
TEST(Keys, ModifiersAndPrefixOfTheKeys) {
  struct FlagCase {
    const char* name;
    pc::KeyEvent event;
    // The code of the key itself, whatever the modifiers do to the word: Alt+Tab has the word
    // 0xA500 above but scan code 0x0F here.
    std::uint8_t scan;
    bool extended;
    std::uint8_t modifiers;
  };
  const FlagCase cases[] = {
      {"space", pc::keys::character(' '), 0x39, false, 0},
      {"a", pc::keys::character('a'), 0x1E, false, 0},
      {"S", pc::keys::character('S'), 0x1F, false, mod::shift},
      {"!", pc::keys::character('!'), 0x02, false, mod::shift},
      {"Alt+Tab", pc::keys::named(Named::Tab, mod::alt), 0x0F, false, mod::alt},
      {"Ctrl+Tab", pc::keys::named(Named::Tab, mod::ctrl), 0x0F, false, mod::ctrl},
      {"Up", pc::keys::named(Named::Up), 0x48, true, 0},
  };
  for (const FlagCase& c : cases) {
    EXPECT_EQ(c.event.scan, c.scan) << c.name;
    EXPECT_EQ(c.event.extended, c.extended) << c.name;
    EXPECT_EQ(c.event.modifiers, c.modifiers) << c.name;
  }
}

}  // namespace
