// Loading BBS_AD.TXT into the line table: the file format, block reads, the table
// bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adview/AdViewer.h"
#include "pc/sim/SimMachine.h"

namespace {

using Lines = std::vector<std::string>;

struct FormatCase {
  const char* name;
  std::string file;
  Lines held;
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Runs the start-up and loading steps and returns the lines held.
Lines load(pc::sim::SimMachine& m) {
  adview::AdViewer viewer(m.machine);
  viewer.setUpAndLoad();
  Lines held;
  // The texts are copied into strings because the viewer and its table end with this function.
  for (int i = 0; i < viewer.lines().count(); ++i) held.emplace_back(viewer.lines()[i].text());
  return held;
}

TEST(AdFile, Format) {
  using namespace std::string_literals;
  // The length cases turn on the 255 bytes a line keeps and the 128 bytes a block holds. In the
  // LF-only file 200 y and the LF take 201 places, which leaves 54 for z. With 127 a the CR is the
  // last byte of the first block and its LF opens the second; with 126 a the pair just fits and B
  // starts the next block. Some literals are split after \x1A, since a hex escape would swallow
  // following letters such as ABC or CD.
  const FormatCase cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z first",
       "\x1A"
       "ABC\r\n",
       {}},
      {"CR LF ends, no extra empty line", "A\r\nB\r\n", {"A", "B"}},
      {"last line without line end", "A\r\nB", {"A", "B"}},
      {"CR alone ends a line", "A\rB\r", {"A", "B"}},
      {"empty line in the middle", "A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"a file of one line end", "\r\n", {""}},
      {"CR then CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"LF alone is a character", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"LF before CR stays in the line", "A\n\rB", {"A\n", "B"}},
      {"only one LF belongs to a line end", "A\r\n\nB", {"A", "\nB"}},
      {"Ctrl-Z ends the text mid-line",
       "AB\x1A"
       "CD\r\nEF",
       {"AB"}},
      {"Ctrl-Z at the start of a line", "AB\r\n\x1A\r\nCD", {"AB"}},
      {"control bytes are kept",
       "\t\x1B[31m\x07\x08\xFF"s + '\0' + "\r\n",
       {"\t\x1B[31m\x07\x08\xFF"s + '\0'}},
      {"300 characters keep 255", repeat('x', 300) + "\r\nNEXT", {repeat('x', 255), "NEXT"}},
      {"255 characters exactly", repeat('x', 255) + "\r\nB", {repeat('x', 255), "B"}},
      {"overlong line cut before Ctrl-Z",
       repeat('x', 300) + "\x1A"
                          "more",
       {repeat('x', 255)}},
      {"LF-only file is one line",
       repeat('y', 200) + "\n" + repeat('z', 200) + "\n",
       {repeat('y', 200) + "\n" + repeat('z', 54)}},
      {"line end across two blocks", repeat('a', 127) + "\r\nB", {repeat('a', 127), "B"}},
      {"line end closing a block", repeat('a', 126) + "\r\nB", {repeat('a', 126), "B"}},
  };
  for (const FormatCase& c : cases) {
    // A fresh machine for each case keeps the open-file count and the files from carrying over.
    pc::sim::SimMachine m;
    m.dos.files["BBS_AD.TXT"].bytes = c.file;
    EXPECT_EQ(load(m), c.held) << c.name;
    EXPECT_EQ(m.dos.openFiles, 0) << c.name;
  }
}

TEST(AdFile, ReadsWholeBlocksOfOneHundredTwentyEight) {
  pc::sim::SimMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = repeat('x', 300) + "\r\n" + repeat('y', 40);
  EXPECT_EQ(load(m), (Lines{repeat('x', 255), repeat('y', 40)}));
  // 128 + 128 + 86 bytes, then the read that finds the end.
  EXPECT_EQ(m.dos.readSizes, (std::vector<std::size_t>{128, 128, 128, 128}));
}

TEST(AdFile, KeepsTheFirstHundredAndOneLinesAndReadsToTheEnd) {
  std::string file;
  for (int i = 1; i <= 150; ++i) file += "L" + std::to_string(i) + "\r\n";
  pc::sim::SimMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = file;
  Lines held = load(m);
  // Stops the test here on a wrong count, since front() and back() need a vector that is not
  // empty.
  ASSERT_EQ(held.size(), 101u);
  EXPECT_EQ(held.front(), "L1");
  EXPECT_EQ(held.back(), "L101");
  // Every block of the file was read, up to the empty read at its end.
  EXPECT_EQ(m.dos.readSizes.size(), file.size() / 128 + 2);
}

}  // namespace
