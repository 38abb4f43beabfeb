#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/Report.h"

namespace {

using pkzip::fileLine;
using pkzip::fitLines;
using pkzip::percentSaved;

TEST(ReportTest, TheSavingIsTheRealOneRoundedDown) {
  struct Case {
    std::uint64_t size;
    std::uint64_t packed;
    int percent;
  };
  for (const Case& c : std::vector<Case>{
           {7890, 1234, 84},  // 84.36
           {1000, 1, 99},     // 99.9: never more than was saved
           {1000, 1000, 0},   // stored
           {1000, 999, 0},    // 0.1
           {1000, 1001, -1},  // grew by 0.1: still shown as growth
           {100, 150, -50},
           {0, 0, 0},  // an empty file
           {0, 2, 0},
           {UINT64_MAX, UINT64_MAX / 2, 50},
       }) {
    EXPECT_EQ(percentSaved(c.size, c.packed), c.percent) << c.size << " -> " << c.packed;
  }
}

TEST(ReportTest, CountsInTheSingularAndPlural) {
  EXPECT_EQ(pkzip::counted(0, "file", "files"), "0 files");
  EXPECT_EQ(pkzip::counted(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(pkzip::counted(2, "entry", "entries"), "2 entries");
}

TEST(ReportTest, LinesAreBrokenAtSpacesWithinTheWidth) {
  struct Case {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"", 10, {""}},
           {"fits exactly", 12, {"fits exactly"}},
           {"one two three", 12, {"one two", "  three"}},
           {"abcdefghijklmnop", 6, {"abcdef", "  ghij", "  klmn", "  op"}},
           {"a abcdefghij", 6, {"a", "  abcd", "  efgh", "  ij"}},
           {"one  two", 5, {"one", "  two"}},  // cut at the second of two blanks
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fitLines(c.text, c.width), c.lines);
  }
  // A UTF-8 character is never cut in two (it counts as its bytes: never fewer
  // columns than it takes).
  EXPECT_EQ(fitLines("abc\xC3\xA9xyz", 4),
            (std::vector<std::string>{"abc", "  \xC3\xA9", "  xy", "  z"}));
  EXPECT_EQ(fitLines("  indented  twice", 79), std::vector<std::string>{"  indented  twice"});
}

TEST(ReportTest, AFileLineFitsByShorteningTheName) {
  EXPECT_EQ(fileLine("packing ", "USERS.DAT", 7890, 1234),
            "  packing  USERS.DAT: 7890 -> 1234 bytes (84% saved)");
  const std::string name = std::string(40, 'A') + std::string(40, 'B') + ".TXT";
  const std::string line = fileLine("updating", name, 123456789, 12345678);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.rfind("  updating AAAA", 0), 0u) << line;
  EXPECT_NE(line.find("A...B"), std::string::npos) << line;
  EXPECT_NE(line.find("BBB.TXT: 123456789 -> 12345678 bytes (90% saved)"), std::string::npos)
      << line;
  // The whole line: as much of the name's front as of its back.
  EXPECT_EQ(line,
            "  updating AAAAAAAAAAAA...BBBBBBBB.TXT: 123456789 -> 12345678 bytes (90% saved)");
  // A cut inside a UTF-8 character moves out of it: the front ends before it, the
  // back starts after it.
  std::string wide = "A";
  for (int i = 0; i < 20; ++i) wide += "\xC3\x89";
  for (int i = 0; i < 10; ++i) wide += "\xE2\x82\xAC";
  wide += ".TXT";
  EXPECT_EQ(fileLine("updating", wide, 123456789, 12345678),
            "  updating A\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89...\xE2\x82\xAC\xE2\x82\xAC"
            ".TXT: 123456789 -> 12345678 bytes (90% saved)");
}

}  // namespace
