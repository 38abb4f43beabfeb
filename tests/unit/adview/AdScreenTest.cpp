// Screen writing by the byte table: glyphs, the four control bytes, wrapping,
// scrolling, the write calls and the polling points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adview/AdScreen.h"
#include "adview/PollingPoint.h"
#include "pc/sim/SimMachine.h"

namespace {

// Records where the cursor stood at each polling point.
class RecordingPoll : public adview::PollingPoint {
 public:
  explicit RecordingPoll(const pc::Display& display) : display_(display) {}
  // Stores the position by value, so later cursor movement does not alter what was recorded.
  void reached() override { at.push_back(display_.cursor()); }
  std::vector<pc::Position> at;

 private:
  const pc::Display& display_;
};

// The order of the members matters: poll and screen are built with references to m.display, and
// screen with one to poll, so m must come first and screen last.
struct Screen {
  explicit Screen(int columns = 80, int rows = 25) : m(columns, rows) {
    screen.setAttribute(0x0F);
    screen.clear();
  }
  pc::sim::SimMachine m;
  RecordingPoll poll{m.display};
  adview::AdScreen screen{m.display, poll};
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct WritingCase {
  const char* name;
  std::vector<std::string> lines;
  // Rows below the last one listed are not compared, so a case that must prove a row blank lists
  // it as an empty string.
  std::vector<std::string> rows;  // trimmed, from row 1
  pc::Position cursor;
};

TEST(AdScreen, WritesLinesByTheByteTable) {
  // Cursor positions are those after the last line's own line end. In the staircase each LF goes
  // down but keeps the column, so B lands in column 2 and C in column 3, and the line end then
  // goes to row 4, column 1. A line of 80 has already wrapped to the next row when its line end
  // comes, hence the empty row. 255 characters are 3 * 80 + 15: four rows, and the cursor on the
  // fifth.
  const WritingCase cases[] = {
      {"plain lines", {"AB", "CD"}, {"AB", "CD", ""}, {3, 1}},
      {"empty line", {"A", "", "B"}, {"A", "", "B"}, {4, 1}},
      {"LF alone makes a staircase", {"A\nB\nC"}, {"A", " B", "  C", ""}, {4, 1}},
      {"CR returns to column 1", {"ABC\rX"}, {"XBC"}, {2, 1}},
      {"BS moves left without erasing", {"AB\bC"}, {"AC"}, {2, 1}},
      {"BS never leaves column 1", {"\b\bX"}, {"X"}, {2, 1}},
      {"BEL writes nothing", {"A\aB"}, {"AB"}, {2, 1}},
      {"other control bytes are glyphs",
       {"\t\x1B[1m\x01\x1A\x7F"},
       {"\t\x1B[1m\x01\x1A\x7F"},
       {2, 1}},
      {"a line of the full width adds an empty row",
       {repeat('w', 80), "next"},
       {repeat('w', 80), "", "next"},
       {4, 1}},
      {"255 characters take three rows and 15 columns",
       {repeat('x', 255)},
       {repeat('x', 80), repeat('x', 80), repeat('x', 80), repeat('x', 15), ""},
       {5, 1}},
  };
  for (const WritingCase& c : cases) {
    Screen s;
    for (const std::string& line : c.lines) s.screen.writeLine(line);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(s.m.display.trimmedRow(static_cast<int>(r) + 1), c.rows[r])
          << c.name << " row " << r + 1;
    }
    EXPECT_EQ(s.m.display.cursor(), c.cursor) << c.name;
    // The expected count comes from the first line of the case and is at most one, so a case with
    // a BEL elsewhere, or with several, needs another check.
    EXPECT_EQ(s.m.display.beeps(), c.lines[0].find('\a') != std::string::npos ? 1 : 0) << c.name;
  }
}

TEST(AdScreen, UsesItsAttributeForTextAndNewRows) {
  pc::sim::SimMachine m;
  // Fills the screen with a foreign character and attribute, so that a cell the clearing or
  // scrolling misses shows up below.
  for (int r = 1; r <= 25; ++r) {
    for (int col = 1; col <= 80; ++col) m.display.setCell({r, col}, pc::Cell{'#', 0x4E});
  }
  RecordingPoll poll{m.display};
  adview::AdScreen screen{m.display, poll};
  screen.setAttribute(0x0F);
  screen.clear();
  for (int i = 1; i <= 30; ++i) screen.writeLine("line " + std::to_string(i));
  // Lines 7 to 30 remain; the bottom row is the blank one the last line end made.
  EXPECT_EQ(m.display.trimmedRow(1), "line 7");
  EXPECT_EQ(m.display.trimmedRow(24), "line 30");
  EXPECT_EQ(m.display.trimmedRow(25), "");
  EXPECT_EQ(m.display.cursor(), (pc::Position{25, 1}));
  const std::vector<pc::Attribute> white(80, 0x0F);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(m.display.rowAttributes(r), white) << "row " << r;
}

TEST(AdScreen, WrapsAndScrollsOnTheScreenSizeItIsGiven) {
  Screen narrow(40, 3);
  narrow.screen.writeLine(repeat('a', 40) + repeat('b', 45));
  // 40 a, the wrap's row of 40 b, 5 b, and the scroll of the line end.
  EXPECT_EQ(narrow.m.display.trimmedRow(1), repeat('b', 40));
  EXPECT_EQ(narrow.m.display.trimmedRow(2), "bbbbb");
  EXPECT_EQ(narrow.m.display.trimmedRow(3), "");
  EXPECT_EQ(narrow.m.display.cursor(), (pc::Position{3, 1}));
}

TEST(AdScreen, WritesEachRunThatFitsItsRowAtOnce) {
  Screen s;
  // The counter also holds earlier writes, so the tests compare differences.
  int before = s.m.display.writeCalls();
  s.screen.writeLine(repeat('x', 80));
  EXPECT_EQ(s.m.display.writeCalls() - before, 1);
  before = s.m.display.writeCalls();
  s.screen.writeLine("ab\acd");  // a control byte splits the run
  EXPECT_EQ(s.m.display.writeCalls() - before, 2);
  // write() adds no line end: the cursor stays at column 71, with 10 columns left for the next
  // call.
  s.screen.write(repeat('y', 70));
  before = s.m.display.writeCalls();
  s.screen.write(repeat('z', 20));  // 10 to the row's end, 10 on the next
  EXPECT_EQ(s.m.display.writeCalls() - before, 2);
}

TEST(AdScreen, PollsAtEachLineEndAndWithinLongOutput) {
  Screen s;
  s.screen.writeLine("short");
  EXPECT_EQ(s.poll.at, (std::vector<pc::Position>{{2, 1}}));
  s.poll.at.clear();
  // 255 characters: never more than 128 bytes between two polling points.
  s.screen.writeLine(repeat('x', 255));
  // The line starts on row 2. The points come after 80 and 160 bytes and at the line end, 95 bytes
  // later. None is expected at {5, 1}: by then 80 bytes have gone out since the last point, and
  // the remaining 15 still stay under 128.
  EXPECT_EQ(s.poll.at, (std::vector<pc::Position>{{3, 1}, {4, 1}, {6, 1}}));
  s.poll.at.clear();
  // BEL does not move the cursor and write() has no line end, so this counts bytes alone: 129 is
  // the smallest length that exceeds 128.
  s.screen.write(repeat('\a', 129));
  EXPECT_EQ(s.poll.at.size(), 1u);
}

}  // namespace
