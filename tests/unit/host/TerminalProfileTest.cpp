/*
 * Checks how a terminal's description becomes a profile, and how the key strings of a profile
 * steer the key decoder. The first half calls profileOf for named terminal types and compares the
 * capabilities and key strings it returns. The second half feeds bytes to a TerminalKeyDecoder
 * primed through addKeyStrings and compares the keys that come out. Several expectations rest on
 * the terminfo entries installed on the machine, so most types without one are reported and passed
 * over, while dumb must be present.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/TerminalKeyDecoder.h"
#include "host/TerminalProfile.h"

namespace pc::host {
namespace {

using keys::Named;

// Gives nullopt when the profile has no string for the key, which keeps a key the terminal lacks
// apart from one with an empty string.
std::optional<Bytes> keyString(const TerminalProfile& profile, Named key) {
  const auto found = std::find_if(profile.keys.begin(), profile.keys.end(),
                                  [key](const TerminalKeyString& k) { return k.key == key; });
  if (found == profile.keys.end()) return std::nullopt;
  return found->sequence;
}

// What the descriptions say of the terminals sysops use; a terminal the system has
// no description for is skipped (the descriptions of some come in a package of
// their own).
TEST(TerminalProfile, ReadsWhatTheTerminalCanDoFromItsDescription) {
  const struct {
    const char* term;
    bool sixteenColours;
    bool cursorShapes;
    bool cursorReports;
    const char* f1;
    // A null here means that the description must have no Insert string at all; f1 may not be
    // null, as it is turned into Bytes unconditionally.
    const char* insert;
  } terminals[] = {
      {"xterm-256color", true, true, true, "\x1bOP", "\x1b[2~"},
      {"xterm", false, true, true, "\x1bOP", "\x1b[2~"},
      {"linux", false, false, true, "\x1b[[A", "\x1b[2~"},
      {"putty", false, false, true, "\x1b[11~", "\x1b[2~"},
      {"scoansi", false, false, false, "\x1b[M", "\x1b[L"},
      {"vt100", false, false, true, "\x1bOP", nullptr},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.term);
    const TerminalProfile profile = profileOf(t.term);
    if (!profile.described) {
      std::printf("no terminfo description of %s here: not checked\n", t.term);
      continue;
    }
    EXPECT_TRUE(profile.placesCursor);
    EXPECT_FALSE(unusable(profile).has_value());
    EXPECT_EQ(profile.sixteenColours, t.sixteenColours);
    EXPECT_EQ(profile.cursorShapes, t.cursorShapes);
    EXPECT_EQ(profile.cursorReports, t.cursorReports);
    // An optional without a value is unequal to any Bytes, so a profile that lacks F1 fails here
    // too.
    EXPECT_EQ(keyString(profile, Named::F1), Bytes(t.f1));
    EXPECT_EQ(keyString(profile, Named::Insert),
              t.insert ? std::optional<Bytes>(t.insert) : std::nullopt);
  }
}

TEST(TerminalProfile, DumbTerminalIsRefusedAndAnUnknownOneGetsTheBuiltInProfile) {
  const TerminalProfile dumb = profileOf("dumb");
  // Asserted rather than skipped: without a description the built-in profile would be returned,
  // which can place the cursor, and the checks below would mean nothing.
  ASSERT_TRUE(dumb.described);
  EXPECT_FALSE(dumb.placesCursor);
  EXPECT_EQ(unusable(dumb),
            "the terminal type TERM=dumb cannot place the cursor; run the programs in a terminal "
            "that can (TERM=xterm, linux, vt100, ...)");
  // The cast gives the list one element type; a bare nullptr would not deduce to const char*
  // beside the literals.
  for (const char* term : {"no-such-terminal-kv", "", static_cast<const char*>(nullptr)}) {
    const TerminalProfile profile = profileOf(term);
    EXPECT_FALSE(profile.described);
    EXPECT_TRUE(profile.placesCursor && profile.sixteenColours && profile.cursorShapes &&
                profile.cursorReports);
    EXPECT_TRUE(profile.keys.empty());
  }
}

// SCO's F1 and Insert are sequences that other terminals use for other things; the
// terminal's own strings decide.
TEST(TerminalProfile, KeyStringsOfTheDescriptionComeBeforeTheBuiltInTable) {
  const std::vector<TerminalKeyString> sco = {{"\x1b[M", Named::F1}, {"\x1b[L", Named::Insert}};
  TerminalKeyDecoder plain;
  TerminalKeyDecoder described;
  described.addKeyStrings(sco);
  for (const Bytes& bytes : {Bytes("\x1b[M"), Bytes("\x1b[L")}) {
    // Only F1 and Insert are ruled out: what else the plain decoder makes of these bytes, if
    // anything, is left open.
    for (const auto& input : plain.feed(bytes)) {
      const auto* key = std::get_if<KeyEvent>(&input);
      EXPECT_TRUE(key == nullptr || (key->word != keys::named(Named::F1).word &&
                                     key->word != keys::named(Named::Insert).word));
    }
  }
  std::vector<TerminalInput> got;
  // Split this way, ESC and [ arrive before the byte that tells F1, Insert and Up apart, so the
  // decoder has to hold them between calls. The Up sequence is not among the added strings and
  // shows that the built-in table still serves the rest.
  for (const char b : std::string("\x1b[Mq\x1b[L\x1b[A")) {  // byte by byte
    const auto part = described.feed(std::string(1, b));
    got.insert(got.end(), part.begin(), part.end());
  }
  const std::vector<TerminalInput> expected = {keys::named(Named::F1), keys::character('q'),
                                               keys::named(Named::Insert), keys::named(Named::Up)};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(described.pending());
}

// The Print key of a description that has one is Ctrl-PrtSc, the printer echo's
// switch; Wyse's is ESC P, which is otherwise Alt-P.
TEST(TerminalProfile, ThePrintKeyIsCtrlPrtSc) {
  const TerminalProfile wyse = profileOf("wy60");
  if (!wyse.described) {
    std::printf("no terminfo description of wy60 here: not checked\n");
  } else {
    EXPECT_EQ(keyString(wyse, Named::PrintScreen), Bytes("\x1bP"));
  }
  // This holds with or without a description, since the built-in profile has no key strings.
  for (const char* term : {"xterm", "linux"}) {
    const TerminalProfile profile = profileOf(term);
    EXPECT_EQ(keyString(profile, Named::PrintScreen), std::nullopt) << term;
  }
  TerminalKeyDecoder described;
  described.addKeyStrings({{"\x1bP", Named::PrintScreen, pc::modifier::ctrl}});
  const auto got = described.feed("\x1bPq");
  // Two inputs mean that ESC P was taken as one key and the q after it was left alone.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<KeyEvent>(got[0]).word, std::uint16_t{0x7200});
  EXPECT_EQ(got[1], TerminalInput(keys::character('q')));
}

}  // namespace
}  // namespace pc::host
