/*
 * Checks, from tables of cases, how DOS path text is taken apart into drive, absolute flag and
 * names, and how names are compared, ordered and written back. Equality, order and upper-casing
 * have to share one folding of ASCII letters, or a name could be equal to another and still sort
 * apart from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "dosfs/DosPath.h"

namespace dosfs {
namespace {

// A drive of 0 means that the text names none. For an invalid text the fields after valid are not
// compared.
struct ParseCase {
  const char* text;
  bool valid;
  char drive;
  bool absolute;
  std::vector<pc::Bytes> names;
};

TEST(DosPathTest, TakesPathsApart) {
  // Drive and absolute are independent: "A:X.ZIP" is relative on A:. Doubled and trailing
  // separators add no empty names, and "." and ".." are kept, not resolved.
  const ParseCase cases[] = {
      {"C:\\KV\\DATA", true, 'C', true, {"KV", "DATA"}},
      {"a:", true, 'A', false, {}},
      {"A:X.ZIP", true, 'A', false, {"X.ZIP"}},
      {"\\KV", true, 0, true, {"KV"}},
      {"/usr/bin/x", true, 0, true, {"usr", "bin", "x"}},
      {"DATA\\..\\.\\LOGS\\", true, 0, false, {"DATA", "..", ".", "LOGS"}},
      {"KV\\\\DATA", true, 0, false, {"KV", "DATA"}},
      {"", true, 0, false, {}},
      {"*.ZIP", true, 0, false, {"*.ZIP"}},
      {"1:\\X", false, 0, false, {}},
      {"C:\\A:B", false, 0, false, {}},
      {"z:\\COMMAND", true, 'Z', true, {"COMMAND"}},
      {"A|B", false, 0, false, {}},
      {"A<B", false, 0, false, {}},
      {"A>B", false, 0, false, {}},
      {"A\nB", false, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = parseDosPath(c.text);
    ASSERT_EQ(path.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(path->drive, c.drive);
    EXPECT_EQ(path->absolute, c.absolute);
    EXPECT_EQ(path->names, c.names);
  }
}

TEST(DosPathTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(sameDosName("main.zip", "MAIN.ZIP"));
  EXPECT_FALSE(sameDosName("MAIN.ZIP", "MAIN.ZI"));
  EXPECT_FALSE(sameDosName("\x84", "\x8E"));  // a-umlaut and A-umlaut stay apart
  EXPECT_EQ(dosUpperCase("Kv\\data1"), "KV\\DATA1");
  EXPECT_EQ(dosPathText('C', {}), "C:\\");
  // Names keep their case in the text; just the root ends in a backslash.
  EXPECT_EQ(dosPathText('A', {"KV", "Data"}), "A:\\KV\\Data");
}

// The order agrees with sameDosName, folds ASCII letters to upper case (so '_'
// and '[' sort after the letters) and compares other bytes as unsigned.
TEST(DosPathTest, OrdersNamesAsTheirUpperCaseSpellings) {
  struct OrderCase {
    const char* a;
    const char* b;
    int order;
  };
  // '_' is 0x5F, above 'A' (0x41) but below 'a' (0x61), so folding to lower case would turn "_X"
  // against "a" round. Compared as signed bytes, 0x84 would be negative and sort before "Z".
  const OrderCase cases[] = {
      {"main.zip", "MAIN.ZIP", 0},
      {"", "", 0},
      {"A", "b", -1},
      {"a", "B", -1},
      {"_X", "a", 1},
      {"[", "z", 1},
      {"Z", "\x84", -1},
      {"\x84", "\x8E", -1},
      {"AB", "a", 1},
      {"", "A", -1},
      {"A.TXT", "A.TXT1", -1},
      {"B1", "a2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int forward = compareDosNames(c.a, c.b);
    // Reduces the result to -1, 0 or 1, as its sign is what counts; swapping the names must flip
    // it.
    EXPECT_EQ((forward > 0) - (forward < 0), c.order);
    const int backward = compareDosNames(c.b, c.a);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.order);
    EXPECT_EQ(sameDosName(c.a, c.b), c.order == 0);
  }
}

}  // namespace
}  // namespace dosfs
