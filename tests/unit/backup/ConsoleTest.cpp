/*
 * Checks where the wizard's console puts text, colours and the cursor, and which keys reach the
 * program. Test bodies run with a started Console on a simulated machine, and the screen, printer
 * or standard output is mostly examined after the run. Rows 1 to 24 form a window that scrolls,
 * while row 25 stays put. A failure leaves the body from inside the Console call and writes a
 * report, whose prompt a queued k answers. With redirected input or output, the keyboard or the
 * screen is bypassed.
 */
#include "WizardTestSupport.h"

namespace backup::test {
namespace {

using pc::keys::Named;

// Column 81 stands for a full row whose move to the next one is still due. A line end uses up that
// move instead of adding a second, so no empty row appears; further text makes the move first,
// which puts "c" on row 3.
TEST_F(ConsoleTest, FullRowLeavesTheMoveToTheNextRowPending) {
  EXPECT_EQ(run([](Console& c) {
              c.clearScreen();
              c.printText(std::string(80, 'a'));
              EXPECT_EQ(c.position(), (pc::Position{1, 81}));
              c.printLine("");
              EXPECT_EQ(c.position(), (pc::Position{2, 1}));
              c.printText(std::string(80, 'b'));
              c.printText("c");
              EXPECT_EQ(c.position(), (pc::Position{3, 2}));
            }),
            returned);
  EXPECT_EQ(row(1), std::string(80, 'a'));
  EXPECT_EQ(row(2), std::string(80, 'b'));
  EXPECT_EQ(row(3), "c");
}

// From column 60 there are 80 - 60 + 1 = 21 cells left, too few for 31 characters; from column 50
// there are exactly 31. Text starting in column 1 is never moved down, since a new row would offer
// no more room: 100 characters fill row 8 and 20 cells of row 9.
TEST_F(ConsoleTest, FitRuleEndsTheLineOnlyWhenTheTextDoesNotFit) {
  const std::string text(31, 'x');
  run([&](Console& c) {
    c.clearScreen();
    c.locate(3, 60);
    c.printText(text);  // 21 cells left: a line end first
    EXPECT_EQ(c.position(), (pc::Position{4, 32}));
    c.locate(6, 50);
    c.printText(text);  // exactly the 31 cells left
    EXPECT_EQ(c.position(), (pc::Position{6, 81}));
    c.locate(8, 1);
    c.printText(std::string(100, 'w'));  // from column 1 it simply wraps
    EXPECT_EQ(c.position(), (pc::Position{9, 21}));
  });
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), text);
  EXPECT_EQ(row(6), std::string(49, ' ') + text);
  EXPECT_EQ(row(9), std::string(20, 'w'));
  // One write a row.
  EXPECT_EQ(m.display.writeCalls(), 4);
}

// On the last column one cell is left: one character fits there.
TEST_F(ConsoleTest, OneCharacterFitsTheLastColumn) {
  run([](Console& c) {
    c.clearScreen();
    c.locate(5, 1);
    c.printText(std::string(79, 'y'));
    EXPECT_EQ(c.position(), (pc::Position{5, 80}));
    c.printText("z");
    EXPECT_EQ(c.position(), (pc::Position{5, 81}));
  });
  EXPECT_EQ(row(5), std::string(79, 'y') + "z");
  EXPECT_EQ(row(6), "");
}

// The scroll moves "top" off the screen and "last" to row 23, and the position stays on row 24
// because row 25 is not part of the window.
TEST_F(ConsoleTest, LineEndOnTheLastWindowRowScrollsAndKeepsTheBottomRow) {
  run([](Console& c) {
    c.clearScreen();
    c.locate(25, 1);
    c.printText("bottom");
    c.locate(1, 1);
    c.printText("top");
    c.locate(24, 1);
    c.setColor(12);
    c.printLine("last");
    EXPECT_EQ(c.position(), (pc::Position{24, 1}));
  });
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(23), "last");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(attr(24, 1), 0x0C);  // the new row is blank in the current colours
  EXPECT_EQ(row(25), "bottom");
}

// Clearing fills the cells with the colour set at that moment, 15, and later setColor calls affect
// only what is written after them.
TEST_F(ConsoleTest, ColoursAndClearScreen) {
  run([](Console& c) {
    c.printText("old");
    c.setColor(15);
    c.clearScreen();
    EXPECT_EQ(c.position(), (pc::Position{1, 1}));
    c.setColor(31);
    c.printText("B");
    c.setColor(0);
    c.printText("k");
  });
  // Row 1 is checked from column 3, as its first two cells were written after the clearing.
  for (int r = 1; r <= 25; ++r) {
    for (int col = r == 1 ? 3 : 1; col <= 80; ++col) ASSERT_EQ(attr(r, col), 0x0F);
  }
  EXPECT_EQ(row(1), "Bk");
  // 31 is 16 + 15: the 16 becomes the blink bit 80h and the 15 the foreground 0Fh.
  EXPECT_EQ(attr(1, 1), 0x8F);  // 31: colour 15 blinking
  EXPECT_EQ(attr(1, 2), 0x00);
}

// Row 25 lies outside the window, so a program started there must first make room. Asking for the
// position is enough to do it: "q" moves up to row 23, the position becomes row 24, and "p" stays.
TEST_F(ConsoleTest, ScreenStartingOnTheBottomRowScrollsAtTheFirstOperation) {
  m.display.setCell({25, 1}, {'p', 7});
  m.display.setCell({24, 1}, {'q', 7});
  m.display.moveCursor({25, 1});
  run([](Console& c) {
    EXPECT_EQ(c.position(), (pc::Position{24, 1}));
    c.printText("r");
  });
  EXPECT_EQ(row(23), "q");
  EXPECT_EQ(row(24), "r");
  EXPECT_EQ(row(25), "p");
}

struct BadColour {
  int colour;
};

// The parameter is the colour number handed to setColor.
class BadColourTest : public ConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(BadColourTest, FailsWithIllegalFunctionCall) {
  m.keyboard.type("k");  // answers the report's prompt
  int code = run([](Console& c) {
    c.clearScreen();
    c.setColor(3);
    c.printText("ok");
    c.setColor(GetParam());
    ADD_FAILURE() << "setColor returned";
  });
  EXPECT_EQ(code, failureReportStatus);
  EXPECT_EQ(row(1), "ok");
  // The position was behind "ok" on row 1, so the report starts on a row of its own. The address
  // is left out of the comparison.
  EXPECT_EQ(row(2).rfind("Illegal function call in module KVBACK10 at address ", 0), 0u);
  EXPECT_EQ(attr(1, 1), 0x03);
}

// 32 is the first number above the accepted 31, and -1 the first below 0.
INSTANTIATE_TEST_SUITE_P(OutOfRange, BadColourTest, ::testing::Values(32, -1, 1000));

// labelLine says whether the key labels are switched on before locate is called, and accepted
// whether the call should return.
struct LocateCase {
  int row;
  int column;
  bool labelLine;
  bool accepted;
};

// Row 25 can be reached only while the key labels are off; row 24 is allowed either way.
TEST_F(ConsoleTest, LocateRanges) {
  const LocateCase cases[] = {
      {25, 1, false, true},  {24, 80, false, true}, {25, 1, true, false},
      {24, 1, true, true},   {0, 1, false, false},  {1, 0, false, false},
      {1, 81, false, false}, {26, 1, false, false}, {-1, 5, false, false},
  };
  for (const LocateCase& lc : cases) {
    pc::sim::SimMachine machine;
    // Ctrl-T switches the labels on while a line is being entered, and the carriage return ends
    // that entry; hence the askLine call in the body.
    if (lc.labelLine) machine.keyboard.queue({pc::keys::ctrl('t'), pc::keys::character('\r')});
    machine.keyboard.type("k");  // answers the report's prompt
    bool reached = false;
    int code = runWithConsole(machine, [&](FatalReport&, Console& c) {
      c.clearScreen();
      if (lc.labelLine) c.askLine("");
      c.locate(lc.row, lc.column);
      reached = true;
      EXPECT_EQ(c.position(), (pc::Position{lc.row, lc.column}));
    });
    // A refused locate never comes back to the body, so reached stays false.
    EXPECT_EQ(reached, lc.accepted) << lc.row << "," << lc.column;
    EXPECT_EQ(code, lc.accepted ? returned : failureReportStatus) << lc.row << "," << lc.column;
  }
}

// Ctrl-T only changes the setting; the second clearScreen puts the labels on row 25. Each of the
// ten takes 8 columns, which fills the 80.
TEST_F(ConsoleTest, LabelLineIsDrawnByTheNextClearScreen) {
  m.keyboard.queue({pc::keys::ctrl('t'), pc::keys::character('\r')});
  run([](Console& c) {
    c.clearScreen();
    c.askLine("");
    EXPECT_EQ(c.labelLine(), true);
    c.clearScreen();
  });
  EXPECT_EQ(row(25), "1       2       3       4       5       6       7       8       9       10");
}

TEST_F(ConsoleTest, PollKeyCodes) {
  m.keyboard.queue(pc::keys::character(' '));
  m.keyboard.queue(pc::keys::character('\r'));
  m.keyboard.queue(pc::keys::function(2));
  m.keyboard.queue(pc::keys::named(Named::Up));
  m.keyboard.queue(pc::keys::function(1, pc::modifier::shift));
  m.keyboard.queue(pc::keys::character(3));
  run([&](Console& c) {
    EXPECT_EQ(c.pollKey(), " ");
    EXPECT_EQ(c.pollKey(), "\r");
    // A key without a character arrives as a zero byte and its scan code, so the expected string
    // needs its length spelled out. Shift changes the code: F1 alone is 3Bh, with Shift 54h.
    EXPECT_EQ(c.pollKey(), std::string("\0\x3C", 2));
    EXPECT_EQ(c.pollKey(), std::string("\0\x48", 2));
    EXPECT_EQ(c.pollKey(), std::string("\0\x54", 2));
    EXPECT_EQ(c.pollKey(), "\x03");
    EXPECT_EQ(c.pollKey(), "");  // nothing waiting: no wait
    // Ctrl-Break's code and code 253 are dropped; the next key comes instead.
    m.keyboard.press(pc::keys::named(Named::Break));
    m.keyboard.press(pc::keys::character(253));
    m.keyboard.press(pc::keys::character('y'));
    EXPECT_EQ(c.pollKey(), "y");
    // Polling echoes nothing and does not move the position.
    EXPECT_EQ(c.position(), (pc::Position{1, 1}));
  });
  EXPECT_EQ(m.display.screenText(), "");
}

// The hook decides when a key is pressed, not when it is read. An F1 buffered while it is unarmed
// or removed therefore stays an ordinary key, even if the hook is armed and back in place by the
// time of pollKey.
TEST_F(ConsoleTest, ArmedHookTakesF1AwayAndPassesOtherKeysOn) {
  run([&](Console& c) {
    m.keyboard.press(pc::keys::function(1));
    EXPECT_EQ(c.pollKey(), std::string("\0\x3B", 2));  // not armed yet: an ordinary key
    c.keyHook().keyArmed = true;
    // F1 is caught with or without a modifier, and several presses leave just the one flag set.
    for (std::uint8_t mods : {0, 1, 2, 4}) m.keyboard.press(pc::keys::function(1, mods));
    m.keyboard.press(pc::keys::character('k'));
    EXPECT_TRUE(c.keyHook().keyHit.load());
    EXPECT_EQ(c.pollKey(), "k");
    EXPECT_EQ(c.pollKey(), "");
    // While a command runs the hook is out and F1 goes into the type-ahead.
    c.removeKeyHook();
    m.keyboard.press(pc::keys::function(1));
    c.installKeyHook();
    EXPECT_EQ(c.pollKey(), std::string("\0\x3B", 2));
  });
}

// The key presses only leave requests; serviceKeyRequests carries them out, by waiting for the key
// that ends the pause or by switching the echo.
TEST_F(ConsoleTest, CtrlNumLockPausesUntilTheNextKeyAndCtrlPrtScEchoesToThePrinter) {
  run([&](Console& c) {
    c.clearScreen();
    m.keyboard.press(pc::keys::named(Named::NumLock, pc::modifier::ctrl));
    m.keyboard.queue(pc::keys::character('q'));  // ends the pause and is taken too
    c.serviceKeyRequests();
    EXPECT_FALSE(c.keyHook().paused.load());
    EXPECT_EQ(c.pollKey(), "");
    m.keyboard.press(pc::keys::named(Named::PrintScreen, pc::modifier::ctrl));
    c.serviceKeyRequests();
    EXPECT_TRUE(c.printerEcho());
    c.printLine("ab");
    // The character reaches the screen before the printer refuses it, so "c" stands on row 2 above
    // the report but is missing from the printed text.
    m.printer.refuse = true;
    m.keyboard.type("k");
    c.printText("c");
  });
  EXPECT_EQ(m.printer.printed, "ab\r\n");
  EXPECT_EQ(row(1), "ab");
  EXPECT_EQ(row(2), "c");
  EXPECT_EQ(row(3).rfind("Device I/O error in module KVBACK10", 0), 0u);
}

TEST_F(ConsoleTest, NumLockAndPrtScWithoutCtrlNeitherPauseNorEcho) {
  run([&](Console& c) {
    c.clearScreen();
    m.keyboard.press(pc::keys::named(Named::NumLock));
    EXPECT_FALSE(c.keyHook().paused.load());
    m.keyboard.press(pc::keys::named(Named::PrintScreen));
    EXPECT_FALSE(c.keyHook().echoSwitchRequested.load());
    // No key is queued that could end a pause, so this call must return without waiting.
    c.serviceKeyRequests();
    EXPECT_FALSE(c.printerEcho());
    c.printLine("ab");
  });
  EXPECT_EQ(m.printer.printed, "");
  EXPECT_EQ(row(1), "ab");
}

// The column count for redirected output is its own and ignores locate: "one" counts as 3 columns,
// not as starting at 70. Line ends go out as a carriage return and a line feed.
TEST_F(ConsoleTest, RedirectedOutputGoesToStandardOutputWithCrLf) {
  m.dos.standardOutputRedirected = true;
  run([](Console& c) {
    c.clearScreen();
    c.setColor(14);
    c.locate(5, 70);  // acts on the screen only
    c.printText("one");
    c.printLine(std::string(79, 'z'));  // 3 + 79 > 80 columns: a line end first
    c.printLine("two\tx");
  });
  EXPECT_EQ(m.dos.standardOutput, "one\r\n" + std::string(79, 'z') + "\r\ntwo\tx\r\n");
  EXPECT_EQ(m.display.screenText(), "");
}

struct TabCase {
  int from;  // the column the tab is written at
  int stop;  // where it leaves the position; 81 is the pending state of a full row
};

// On the screen a tab writes blanks up to the next column 8k+1, never past column 80;
// redirected, the tab goes out as it is and the column count after it decides the fit.
TEST(ConsoleTab, StopsAtTheNextTabColumnOnScreenAndCountsItRedirected) {
  // From column 8 the tab writes one blank, from 9 eight. From 79 the next stop would be 81, so
  // two blanks fill the row and leave the move to the next row pending.
  for (TabCase tc :
       {TabCase{1, 9}, TabCase{2, 9}, TabCase{8, 9}, TabCase{9, 17}, TabCase{79, 81}}) {
    pc::sim::SimMachine screen;
    runWithConsole(screen, [&](FatalReport&, Console& c) {
      c.clearScreen();
      c.printText(std::string(static_cast<std::size_t>(tc.from - 1), 'a'));
      c.setColor(14);
      c.printText("\t");
      EXPECT_EQ(c.position(), (pc::Position{1, tc.stop})) << tc.from;
      c.printText("X");
    });
    std::string row1 = screen.display.rowText(1);
    EXPECT_EQ(row1.substr(static_cast<std::size_t>(tc.from - 1),
                          static_cast<std::size_t>(tc.stop - tc.from)),
              std::string(static_cast<std::size_t>(tc.stop - tc.from), ' '))
        << tc.from;
    for (int col = tc.from; col < tc.stop; ++col) {
      EXPECT_EQ(screen.display.cellAt({1, col}).attribute, 0x0E) << tc.from << " at " << col;
    }
    // After a full row the X goes to the start of row 2.
    pc::Position x = tc.stop <= 80 ? pc::Position{1, tc.stop} : pc::Position{2, 1};
    EXPECT_EQ(screen.display.cellAt(x).character, 'X') << tc.from;

    pc::sim::SimMachine redirected;
    redirected.dos.standardOutputRedirected = true;
    std::string before(static_cast<std::size_t>(tc.from - 1), 'a');
    // The tab must count as reaching the stop: from column 1 it takes 8 columns, and 72 more make
    // 80. From 79 the tab alone fills the row and rest is empty.
    std::string rest(static_cast<std::size_t>(81 - tc.stop), 'y');  // fills the row exactly
    runWithConsole(redirected, [&](FatalReport&, Console& c) {
      c.printText(before);
      c.printText("\t");
      c.printText(rest);
      c.printText("z");  // the row is full: a line end first
    });
    EXPECT_EQ(redirected.dos.standardOutput, before + "\t" + rest + "\r\nz") << tc.from;
  }
}

// The end of redirected input differs from an empty keyboard, where pollKey returns an empty
// string: here the third call does not return, and the program ends with status 0 and no report.
TEST_F(ConsoleTest, RedirectedInputFeedsPollKeyAndItsEndEndsTheProgram) {
  m.dos.standardInput = "ab";
  int code = run([](Console& c) {
    EXPECT_EQ(c.pollKey(), "a");
    EXPECT_EQ(c.pollKey(), "b");
    c.pollKey();
    ADD_FAILURE() << "pollKey returned at the end of the input";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.display.screenText(), "");  // a normal end writes nothing
}

}  // namespace
}  // namespace backup::test
