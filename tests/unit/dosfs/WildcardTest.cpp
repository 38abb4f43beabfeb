/*
 * Checks the matching of file names against DOS wildcards with a table of pattern, name and
 * expected answer, and the test for whether a text holds a wildcard at all.
 */
#include <gtest/gtest.h>

#include "dosfs/Wildcard.h"

namespace dosfs {
namespace {

TEST(WildcardTest, MatchesAsDosDoes) {
  // A trailing ".*" also accepts a name without a dot, so "*.*" takes README and "MAIN.*" takes
  // MAIN but not MAINX. "*.ZIP" does need its dot and refuses ZIP. A "?" stands for exactly one
  // character, so "M?IN.ZIP" refuses MIN.ZIP.
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "MAIN.ZIP", true},
      {"*.*", "README", true},
      {"*", "a.b.c", true},
      {"*.ZIP", "main.zip", true},
      {"*.ZIP", "MAIN.ZIP.BAK", false},
      {"*.ZIP", "ZIP", false},
      {"MAIN.*", "Main.Zip", true},
      {"MAIN.*", "MAIN", true},
      {"MAIN.*", "MAINX", false},
      {"M?IN.ZIP", "MAIN.ZIP", true},
      {"M?IN.ZIP", "MIN.ZIP", false},
      {"USERS.DAT", "users.dat", true},
      {"USERS.DAT", "USERS.DATA", false},
      {"*S.D*", "USERS.DAT", true},
      {"A*B*C", "AXXBYYC", true},
      {"A*B*C", "AXXBYY", false},
      {"?", "A", true},
      {"?", "AB", false},
      {"?", "A.B", false},
      // A "*" or "?" in the pattern stays a wildcard against the same byte in a name.
      {"A*", "A*B", true},
      {"A*B", "A*XB", true},
      {"*.ZIP", "*X.ZIP", true},
      {"A?B", "A?B", true},
      {"A?", "A*B", false},
      {"A*", "B*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
  EXPECT_TRUE(hasWildcard("*.ZIP"));
  EXPECT_TRUE(hasWildcard("A?"));
  EXPECT_FALSE(hasWildcard("MAIN.ZIP"));
}

}  // namespace
}  // namespace dosfs
