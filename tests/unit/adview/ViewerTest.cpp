// The whole viewer over the simulated PC: screens, pauses, the prompt and its line
// input, the video mode and the handlers it takes over.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adview/Run.h"
#include "pc/Keys.h"
#include "pc/sim/SimMachine.h"

namespace {

using namespace std::chrono_literals;
using pc::keys::Named;

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

std::string numberedLines(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) file += "line " + std::to_string(i) + "\r\n";
  return file;
}

class Viewer : public ::testing::Test {
 protected:
  // Returns when the program has ended, so keys and timed presses must be set up before the call.
  // Without an Enter, the wait for input throws instead of returning.
  int run(const std::string& file) {
    m.dos.files["BBS_AD.TXT"].bytes = file;
    return m.run(adview::run);
  }
  std::string row(int r) const { return m.display.trimmedRow(r); }

  pc::sim::SimMachine m;
};

TEST_F(Viewer, ShowsEachLineWithItsPauseThenWaitsForEnter) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) m.display.setCell({r, c}, pc::Cell{'#', 0x4E});
  }
  m.keyboard.type("\r");
  EXPECT_EQ(run("Hello\r\n\r\nWorld\r\n"), 0);
  EXPECT_EQ(m.dos.exitCode, 0);
  EXPECT_EQ(m.display.screenText(), "Hello\n\nWorld\nPress [ENTER]");
  // Three lines and the prompt take rows 1 to 4, the typed line is row 5, and Enter moves on to
  // row 6.
  EXPECT_EQ(m.display.cursor(), (pc::Position{6, 1}));
  const std::vector<pc::Attribute> white(80, 0x0F);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(m.display.rowAttributes(r), white) << "row " << r;
  EXPECT_EQ(m.clock.waits(), 3);  // the empty line has its pause too
  EXPECT_EQ(m.clock.waited(), 600ms);
  EXPECT_EQ(m.display.mode(), 3);
  EXPECT_EQ(m.dos.standardOutput, "");
  EXPECT_NE(m.log.find("dos.open BBS_AD.TXT"), -1);
  EXPECT_NE(m.log.find("dos.close"), -1);
  EXPECT_EQ(m.dos.openFiles, 0);
}

TEST_F(Viewer, EmptyTextPromptsOnTheFirstRow) {
  for (const std::string& file : {std::string(), std::string("\x1A"
                                                             "hidden\r\n")}) {
    // Two files are tried in turn, so each gets its own machine instead of the fixture's.
    pc::sim::SimMachine fresh;
    fresh.dos.files["BBS_AD.TXT"].bytes = file;
    fresh.keyboard.type("\r");
    EXPECT_EQ(fresh.run(adview::run), 0);
    EXPECT_EQ(fresh.display.screenText(), "Press [ENTER]");
    EXPECT_EQ(fresh.clock.waits(), 0);
  }
}

TEST_F(Viewer, ShowsTextUpToTheFirstCtrlZOnly) {
  m.keyboard.type("\r");
  EXPECT_EQ(run("one\r\ntw\x1Ao\r\nthree\r\n"), 0);
  EXPECT_EQ(m.display.screenText(), "one\ntw\nPress [ENTER]");
}

TEST_F(Viewer, LfOnlyFileIsAStaircaseOfOneLine) {
  m.keyboard.type("\r");
  EXPECT_EQ(run("a\nb\nc\n"), 0);
  // The last LF moves down one row more before the line end.
  EXPECT_EQ(m.display.screenText(), "a\n b\n  c\n\nPress [ENTER]");
  EXPECT_EQ(m.clock.waits(), 1);
}

TEST_F(Viewer, LongAndFullWidthLines) {
  m.keyboard.type("\r");
  // Of 300 x, 255 are kept: rows 1 to 3 are full and row 4 holds 15. The 80 w fill row 5 and wrap
  // to row 6, and their line end then goes to row 7, which leaves row 6 empty.
  EXPECT_EQ(run(repeat('x', 300) + "\r\n" + repeat('w', 80) + "\r\nend"), 0);
  EXPECT_EQ(row(3), repeat('x', 80));
  EXPECT_EQ(row(4), repeat('x', 15));  // the other 45 are never shown
  EXPECT_EQ(row(5), repeat('w', 80));
  EXPECT_EQ(row(6), "");
  EXPECT_EQ(row(7), "end");
  EXPECT_EQ(row(8), "Press [ENTER]");
}

TEST_F(Viewer, ControlBytesInTheText) {
  m.keyboard.type("\r");
  // Esc and Tab are drawn as characters, so the colour sequence has no effect. BEL sounds and
  // takes no column, and a BS in column 1 stays there.
  EXPECT_EQ(run("\x1B[31mred\tend\r\nbe\ael\r\nAB\bC\r\n\bX\r\n"), 0);
  EXPECT_EQ(row(1), "\x1B[31mred\tend");
  EXPECT_EQ(row(2), "beel");
  EXPECT_EQ(row(3), "AC");
  EXPECT_EQ(row(4), "X");
  EXPECT_EQ(m.display.beeps(), 1);
}

TEST_F(Viewer, MoreLinesThanRowsScrollAndThePromptEndsNextToLast) {
  m.keyboard.type("hi");  // and then no Enter: the wait for it is where the test looks
  EXPECT_THROW(run(numberedLines(30)), pc::sim::Blocked);
  EXPECT_EQ(row(1), "line 8");
  EXPECT_EQ(row(23), "line 30");
  EXPECT_EQ(row(24), "Press [ENTER]");
  EXPECT_EQ(row(25), "hi");
  EXPECT_EQ(m.display.rowAttributes(25), std::vector<pc::Attribute>(80, 0x0F));
}

TEST_F(Viewer, ShowsAtMostTheFirstHundredAndOneLines) {
  m.keyboard.type("\r");
  EXPECT_EQ(run(numberedLines(120)), 0);
  EXPECT_EQ(m.clock.waits(), 101);
  EXPECT_EQ(row(22), "line 101");
  EXPECT_EQ(row(23), "Press [ENTER]");
}

TEST_F(Viewer, EnterTypedDuringTheDisplayEndsAfterThePrompt) {
  // Falls in the first pause. The key stays buffered until the prompt reads it, so all three lines
  // and all three pauses still happen.
  m.keyboard.pressAt(150ms, pc::keys::character('\r'));
  EXPECT_EQ(run("one\r\ntwo\r\nthree\r\n"), 0);
  EXPECT_EQ(m.display.screenText(), "one\ntwo\nthree\nPress [ENTER]");
  EXPECT_EQ(m.clock.waits(), 3);
}

struct InputCase {
  const char* name;
  std::vector<pc::KeyEvent> keys;  // Enter is added
  std::string echo;                // the row below the prompt
};

TEST(ViewerInput, EchoesAndEditsTheLine) {
  using pc::keys::character;
  using pc::keys::named;
  using pc::keys::text;
  // Joins key lists, so that a case can mix typed text with special keys.
  auto concat = [](std::vector<std::vector<pc::KeyEvent>> parts) {
    std::vector<pc::KeyEvent> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const InputCase cases[] = {
      {"plain text", text("abc"), "abc"},
      {"Backspace takes the last one back", text("abc\b"), "ab"},
      {"Backspace on an empty line", text("\b\ba"), "a"},
      {"Esc clears the line", concat({text("abc"), {named(Named::Esc)}, text("d")}), "d"},
      {"ignored without echo",
       concat({text("a"),
               {character(0x1A), pc::keys::ctrl('c'), character(0x01), pc::keys::function(1),
                named(Named::Up), named(Named::Delete), named(Named::Tab),
                named(Named::Enter, pc::modifier::ctrl)},
               text("b")}),
       "ab"},
      {"characters above 127 are taken", {character(0xE1), character(0x82)}, "\xE1\x82"},
  };
  for (const InputCase& c : cases) {
    pc::sim::SimMachine m;
    // With an empty file the prompt is on row 1, so the echo is on row 2 and Enter leaves the
    // cursor on row 3.
    m.dos.files["BBS_AD.TXT"].bytes = "";
    m.keyboard.queue(c.keys);
    m.keyboard.type("\r");
    EXPECT_EQ(m.run(adview::run), 0) << c.name;
    EXPECT_EQ(m.display.trimmedRow(2), c.echo) << c.name;
    EXPECT_EQ(m.display.cursor(), (pc::Position{3, 1})) << c.name;
    // All scripted keys were read, so ignored keys were consumed and did not end the input early.
    EXPECT_EQ(m.keyboard.scriptLeft(), 0u) << c.name;
  }
}

TEST(ViewerInput, RefusesTheHundredAndTwentySeventhCharacter) {
  pc::sim::SimMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = "";
  // The line has 126 x when y and z come. After the Backspace 125 remain, which is a full row of
  // 80 and 45 on the next.
  m.keyboard.type(repeat('x', 126) + "yz\b\r");
  EXPECT_EQ(m.run(adview::run), 0);
  EXPECT_EQ(m.display.trimmedRow(2), repeat('x', 80));
  // y and z were refused; the Backspace took back the 126th x.
  EXPECT_EQ(m.display.trimmedRow(3), repeat('x', 45));
}

struct ModeCase {
  int startMode;
  bool switched;
};

TEST(ViewerConsole, SwitchesAnythingButATextModeToMode3) {
  // Modes 0 to 3 and 7 are the text modes and stay as they are; the others listed are graphics
  // modes. Mode 7 shows that the choice is not simply "above 3".
  const ModeCase cases[] = {{0, false}, {1, false}, {2, false}, {3, false},   {7, false},
                            {4, true},  {6, true},  {8, true},  {0x12, true}, {0x13, true}};
  for (const ModeCase& c : cases) {
    pc::sim::SimMachine m;
    m.display.setStartMode(c.startMode);
    m.dos.files["BBS_AD.TXT"].bytes = "text\r\n";
    m.keyboard.type("\r");
    EXPECT_EQ(m.run(adview::run), 0);
    // The log is needed besides the final mode: starting in mode 3, a needless switch to 3 would
    // leave the same mode.
    EXPECT_EQ(m.log.find("display.mode 3") != -1, c.switched) << "mode " << c.startMode;
    EXPECT_EQ(m.display.mode(), c.switched ? 3 : c.startMode);
    EXPECT_EQ(m.display.trimmedRow(1), "text") << "mode " << c.startMode;
  }
}

TEST(ViewerConsole, UsesTheWholeScreenOfTheMode) {
  pc::sim::SimMachine narrow(40, 25);
  narrow.display.setStartMode(1);
  narrow.dos.files["BBS_AD.TXT"].bytes = repeat('n', 50) + "\r\n";
  narrow.keyboard.type("\r");
  EXPECT_EQ(narrow.run(adview::run), 0);
  // 50 characters on 40 columns give a row of 40 and one of 10. In the literal, the first n
  // belongs to the \n escape and ten follow it.
  EXPECT_EQ(narrow.display.screenText(), repeat('n', 40) + "\nnnnnnnnnnn\nPress [ENTER]");

  pc::sim::SimMachine tall(80, 50);
  tall.dos.files["BBS_AD.TXT"].bytes = numberedLines(45);
  tall.keyboard.type("\r");
  EXPECT_EQ(tall.run(adview::run), 0);
  EXPECT_EQ(tall.display.trimmedRow(1), "line 1");
  EXPECT_EQ(tall.display.trimmedRow(46), "Press [ENTER]");
}

}  // namespace
