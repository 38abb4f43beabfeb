/*
 * Checks line editing without a screen or keyboard: editKeyOf maps a key word to an action, and
 * feeding such words to a LineEditState edits its answer, cursor and insert flag. A feed returns a
 * Change that tells what was altered, whether to ring and whether the input ends, so the tests
 * read both that result and the state left behind. State builds up from feed to feed, so the order
 * of keys within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/LineEditState.h"
#include "pc/Keys.h"

namespace backup::test {
namespace {

using pc::keys::Named;
namespace mod = pc::modifier;
namespace cc = pc::charcode;
using A = EditAction;

// The event must carry a key word, since the value is read without a check.
std::uint16_t word(const pc::KeyEvent& e) {
  return *e.word;
}
std::uint16_t key(Named k, std::uint8_t mods = 0) {
  return word(pc::keys::named(k, mods));
}
std::uint16_t code(std::uint8_t c) {
  return word(pc::keys::character(c));
}

// endsInsert stands apart from the action because one action can go either way: Ctrl-Enter and
// Alt-Enter are both Ignore, but only Ctrl-Enter ends insert mode.
struct KeyCase {
  const char* name;
  std::uint16_t word;
  EditAction action;
  bool endsInsert;
};

TEST(EditKeyTable, NamedKeysAndTheirControlCodesShareAnAction) {
  // A low byte of 0xE0 does not settle the action by itself: 0x4BE0, with a scan code in the high
  // byte, is Left, while 0x00E0 is a typed character.
  const KeyCase cases[] = {
      {"Enter", key(Named::Enter), A::Accept, true},
      {"Left", key(Named::Left), A::Left, true},
      {"Left of the cursor block", 0x4BE0, A::Left, true},
      {"Ctrl-]", code(cc::ctrl(']')), A::Left, true},
      {"Right", key(Named::Right), A::Right, true},
      {"Ctrl-\\", code(cc::ctrl('\\')), A::Right, true},
      {"Home", key(Named::Home), A::Home, true},
      {"Ctrl-K", code(cc::ctrl('K')), A::Home, true},
      {"End", key(Named::End), A::End, true},
      {"Ctrl-N", code(cc::ctrl('N')), A::End, true},
      {"Ctrl-Left", key(Named::Left, mod::ctrl), A::WordLeft, true},
      {"Ctrl-B", code(cc::ctrl('B')), A::WordLeft, true},
      {"Ctrl-Right", key(Named::Right, mod::ctrl), A::WordRight, true},
      {"Ctrl-F", code(cc::ctrl('F')), A::WordRight, true},
      {"Backspace", key(Named::Backspace), A::Backspace, false},
      {"Del", key(Named::Delete), A::Delete, false},
      {"Ctrl-End", key(Named::End, mod::ctrl), A::DeleteToEnd, true},
      {"Ctrl-E", code(cc::ctrl('E')), A::DeleteToEnd, true},
      {"Esc", key(Named::Esc), A::Clear, true},
      {"Ctrl-U", code(cc::ctrl('U')), A::Clear, true},
      {"Tab", key(Named::Tab), A::Tab, false},
      {"Ins", key(Named::Insert), A::SwitchInsert, false},
      {"Ctrl-R", code(cc::ctrl('R')), A::SwitchInsert, false},
      {"Ctrl-T", code(cc::ctrl('T')), A::SwitchLabelLine, false},
      {"Ctrl-Enter", key(Named::Enter, mod::ctrl), A::Ignore, true},
      {"Ctrl-C", code(cc::ctrl('C')), A::Break, true},
      {"Ctrl-Break", key(Named::Break), A::Break, true},
      {"F1", word(pc::keys::function(1)), A::Ignore, false},
      {"F12", word(pc::keys::function(12)), A::Ignore, false},
      {"code 253", code(cc::noKey), A::Ignore, false},
      {"Shift-F1", word(pc::keys::function(1, mod::shift)), A::Bell, false},
      {"Alt-F12", word(pc::keys::function(12, mod::alt)), A::Bell, false},
      {"Up", key(Named::Up), A::Bell, false},
      {"Ctrl-PgUp", key(Named::PageUp, mod::ctrl), A::Bell, false},
      {"Shift-Tab", key(Named::Tab, mod::shift), A::Bell, false},
      {"Ctrl-2", code(0), A::Bell, false},
      {"Alt-Q", word(pc::keys::alt('q')), A::Bell, false},
      {"Alt-=", word(pc::keys::alt('=')), A::Bell, false},
      {"Ctrl-G", code(cc::bell), A::Bell, false},
      {"Ctrl-_", code(cc::ctrl('_')), A::Bell, false},
      {"Alt-Enter", key(Named::Enter, mod::alt), A::Ignore, false},
      {"Ctrl-A", code(cc::ctrl('A')), A::Type, false},
      {"Ctrl-Z", code(cc::ctrl('Z')), A::Type, false},
      {"a", code('a'), A::Type, false},
      {"code 0xE0 typed", 0x00E0, A::Type, false},
      {"code 255", code(255), A::Type, false},
  };
  for (const KeyCase& kc : cases) {
    EditKey found = editKeyOf(kc.word);
    EXPECT_EQ(found.action, kc.action) << kc.name;
    EXPECT_EQ(found.endsInsert, kc.endsInsert) << kc.name;
  }
}

// Types into a new state, so the cursor is left behind the last character. The Change results are
// dropped: a bell rung here would go unseen.
LineEditState fed(std::string_view typed) {
  LineEditState s;
  for (char c : typed) s.feed(code(static_cast<std::uint8_t>(c)));
  return s;
}

// From "abcd" three moves put the cursor at 1, so X overwrites b and the change starts at 1. The
// cursor is then at 2, where Ctrl-End cuts "cd". oldLength is the length before the key, which is
// 4 both times.
TEST(LineEditState, ReportsWhatEachKeyChanged) {
  LineEditState s = fed("abcd");
  s.feed(key(Named::Left));
  s.feed(key(Named::Left));
  LineEditState::Change moved = s.feed(key(Named::Left));
  EXPECT_FALSE(moved.changedFrom) << "a cursor move changes no character";
  LineEditState::Change typed = s.feed(code('X'));
  EXPECT_EQ(typed.changedFrom, 1u);
  EXPECT_EQ(typed.oldLength, 4u);
  EXPECT_EQ(s.answer(), "aXcd");
  LineEditState::Change erased = s.feed(key(Named::End, mod::ctrl));
  EXPECT_EQ(erased.changedFrom, 2u);
  EXPECT_EQ(erased.oldLength, 4u);
  EXPECT_EQ(s.answer(), "aX");
  EXPECT_TRUE(s.feed(code(cc::ctrl('T'))).switchLabelLine);
  EXPECT_EQ(s.feed(key(Named::Enter)).end, LineEditState::Change::End::Accept);

  LineEditState empty;
  EXPECT_FALSE(empty.feed(key(Named::Esc)).changedFrom);
  EXPECT_FALSE(empty.feed(key(Named::Backspace)).changedFrom);
}

TEST(LineEditState, CtrlLeftGoesToTheStartOfEachWordAndStopsAtTheFront) {
  // The cursor starts at 8, behind the last blank. The words begin at 5 and 2; the third jump
  // finds no further word and goes to 0, where the fourth stays.
  LineEditState s = fed("  ab cd ");
  std::vector<std::size_t> stops;
  for (int i = 0; i < 4; ++i) {
    s.feed(key(Named::Left, mod::ctrl));
    stops.push_back(s.cursor());
  }
  EXPECT_EQ(stops, (std::vector<std::size_t>{5, 2, 0, 0})) << "across the leading blanks";
  EXPECT_EQ(s.answer(), "  ab cd ");
}

// The answer is kept and the cursor goes from 0 to behind it, so that a break mark printed at the
// cursor follows the text instead of covering it.
TEST(LineEditState, BreakMovesTheCursorToTheEnd) {
  LineEditState s = fed("abc");
  s.feed(key(Named::Home));
  LineEditState::Change change = s.feed(key(Named::Break));
  EXPECT_EQ(change.end, LineEditState::Change::End::Break);
  EXPECT_EQ(s.cursor(), 3u);
  EXPECT_EQ(s.answer(), "abc");
}

TEST(LineEditState, InsertFlagGoesOffOnlyForTheKeysThatEndIt) {
  LineEditState s = fed("ab");
  s.feed(key(Named::Insert));
  s.feed(key(Named::Backspace));
  s.feed(key(Named::Tab, mod::shift));
  EXPECT_TRUE(s.insert()) << "Backspace and a bell key leave it on";
  s.feed(key(Named::Enter, mod::ctrl));
  EXPECT_FALSE(s.insert()) << "Ctrl-Enter does nothing else but ends it";
}

TEST(LineEditState, AFullAnswerRefusesWithTheBell) {
  // With the 255 characters that the console accepts, this fills 252. The next tab stop is 256,
  // four blanks away: three are stored and the fourth rings the bell, so one key both changes the
  // answer and is refused.
  LineEditState s = fed(std::string(LineEditState::maxLength - 3, 'x'));
  LineEditState::Change tab = s.feed(key(Named::Tab));
  EXPECT_TRUE(tab.bell) << "the tab's fourth blank does not fit";
  EXPECT_EQ(s.answer().size(), LineEditState::maxLength);
  EXPECT_EQ(tab.changedFrom, LineEditState::maxLength - 3);
  // Right at the end of an answer appends a blank, and a full answer has no room for it.
  LineEditState::Change right = s.feed(key(Named::Right));
  EXPECT_TRUE(right.bell);
  EXPECT_FALSE(right.changedFrom);
  s.feed(key(Named::Home));
  LineEditState::Change overwrite = s.feed(code('y'));
  EXPECT_FALSE(overwrite.bell) << "overwriting does not lengthen the answer";
  EXPECT_EQ(s.answer()[0], 'y');
}

}  // namespace
}  // namespace backup::test
