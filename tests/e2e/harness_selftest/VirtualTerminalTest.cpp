// The emulated terminal on its own: what a PC-minded reading of libvterm's screen
// gives for the control sequences the host display writes.

#include <gtest/gtest.h>

#include "harness/VirtualTerminal.h"

namespace {

using e2e::kDefaultColour;
using e2e::kOtherColour;
using e2e::Screen;
using e2e::VirtualTerminal;

// Each call starts from a new terminal, so no cursor position, colour or mode carries over from an
// earlier call. The Screen comes back by value and can be read after the terminal is gone.
Screen after(std::string_view bytes, int rows = 25, int cols = 80) {
  VirtualTerminal terminal(rows, cols);
  terminal.feed(bytes);
  return terminal.snapshot();
}

// One row of the palette table: sgr is only the parameter list, without the escape and the final
// m, and the two numbers are what the cell must report.
struct ColourCase {
  const char* sgr;
  int foreground;
  int background;
};

class SgrColour : public testing::TestWithParam<ColourCase> {};

TEST_P(SgrColour, ReadsBackAsPcColourNumber) {
  const ColourCase& c = GetParam();
  // The X is needed because a colour sequence changes no cell by itself; the next character
  // written takes the colours. For "31;41" the terminal gets ESC[31;41mX and cell (1,1) reads 4
  // and 4.
  const Screen screen = after(std::string("\x1b[") + c.sgr + "mX");
  EXPECT_EQ(screen.foreground(1, 1), c.foreground);
  EXPECT_EQ(screen.background(1, 1), c.background);
}

// ANSI counts red as 1 and blue as 4, the PC the other way round, so 31 gives 4 and 34 gives 1.
// The bright codes add 8: 91 gives 12. Index 12 is 8 + 4, bright blue, and so reads 9.
INSTANTIATE_TEST_SUITE_P(
    Palette, SgrColour,
    testing::Values(
        // ANSI order red-green-yellow-blue becomes PC order blue-green-cyan-red.
        ColourCase{"30;40", 0, 0}, ColourCase{"31;41", 4, 4}, ColourCase{"32;42", 2, 2},
        ColourCase{"33;43", 6, 6}, ColourCase{"34;44", 1, 1}, ColourCase{"35;45", 5, 5},
        ColourCase{"36;46", 3, 3}, ColourCase{"37;47", 7, 7}, ColourCase{"90;100", 8, 8},
        ColourCase{"91;101", 12, 12}, ColourCase{"92;102", 10, 10}, ColourCase{"93;103", 14, 14},
        ColourCase{"94;104", 9, 9}, ColourCase{"95;105", 13, 13}, ColourCase{"96;106", 11, 11},
        ColourCase{"97;107", 15, 15},
        // Indexed forms of the same palette, the defaults, and colours outside it.
        ColourCase{"38;5;4;48;5;12", 1, 9}, ColourCase{"0", kDefaultColour, kDefaultColour},
        ColourCase{"31;39;49", kDefaultColour, kDefaultColour},
        ColourCase{"38;5;196;48;2;1;2;3", kOtherColour, kOtherColour},
        // Bold is reported apart; it does not brighten the colour number.
        ColourCase{"1;31", 4, kDefaultColour}));

TEST(VirtualTerminal, BlinkFollowsSgr5And25) {
  const Screen screen = after("\x1b[5;33mA\x1b[25mB\x1b[5mC\x1b[0mD");
  EXPECT_TRUE(screen.blink(1, 1));
  EXPECT_FALSE(screen.blink(1, 2));
  EXPECT_TRUE(screen.blink(1, 3));
  EXPECT_FALSE(screen.blink(1, 4));
  EXPECT_EQ(screen.foreground(1, 2), 6);
  // SGR 25 ends only the blinking, so B keeps colour 6. D follows a full reset and the fifth cell
  // was never written; both show as a dot.
  EXPECT_EQ(screen.foregroundMap(1).substr(0, 5), "666..");
}

TEST(VirtualTerminal, CursorAddressingVisibilityAndShape) {
  Screen screen = after("\x1b[5;10HX");
  EXPECT_EQ(screen.character(5, 10), U'X');
  EXPECT_EQ(screen.cursor().row, 5);
  // Writing X in column 10 moves the cursor on to column 11.
  EXPECT_EQ(screen.cursor().col, 11);
  EXPECT_TRUE(screen.cursor().visible);

  screen = after("\x1b[?25l\x1b[25;80H\x1b[4 q");
  EXPECT_FALSE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().row, 25);
  EXPECT_EQ(screen.cursor().col, 80);
  EXPECT_EQ(screen.cursor().shape, 2);  // steady underline
  EXPECT_FALSE(screen.cursor().blinking);

  // Hiding first makes the second sequence do the work, since a new terminal already shows its
  // cursor.
  screen = after("\x1b[?25l\x1b[?25h");
  EXPECT_TRUE(screen.cursor().visible);
}

TEST(VirtualTerminal, AnswersCursorPositionQuery) {
  VirtualTerminal terminal(25, 80);
  terminal.feed("\x1b[7;3H\x1b[6n");
  EXPECT_EQ(terminal.takeReplies(), "\x1b[7;3R");
  // Taking the replies also empties them, so the second call finds nothing.
  EXPECT_EQ(terminal.takeReplies(), "");
}

TEST(VirtualTerminal, RowsReadAsUtf8AndCodePoints) {
  // Code page 437 shown through Unicode: 0x01 as U+263A, 0xE1 as U+00DF, a box line.
  const Screen screen = after("\xe2\x98\xba \xc3\x9f \xe2\x95\x90\x1b[2;78Hend", 3, 80);
  EXPECT_EQ(screen.character(1, 1), U'\u263A');
  EXPECT_EQ(screen.character(1, 3), U'\u00DF');
  EXPECT_EQ(screen.rowChars(1).substr(0, 5), U"\u263A \u00DF \u2550");
  // Counts bytes, not columns: the five characters take 3 + 1 + 2 + 1 + 3 bytes, and the other 75
  // of the 80 columns are one-byte blanks.
  EXPECT_EQ(screen.rowText(1).size(), 3u + 1 + 2 + 1 + 3 + 75);
  EXPECT_EQ(screen.rowText(2), std::string(77, ' ') + "end");
  EXPECT_EQ(screen.find(2, "end"), 78);
  // The result is a column counted from 1, not a byte offset: four bytes precede this character,
  // yet it stands in column 3. That leaves 0 free to mean not found.
  EXPECT_EQ(screen.find(1, "\xc3\x9f"), 3);
  EXPECT_EQ(screen.find(1, "nothing"), 0);
  // Unlike rowText, text() drops the blanks at the end of a row, and the empty third row adds no
  // line.
  EXPECT_EQ(screen.text(), "\xe2\x98\xba \xc3\x9f \xe2\x95\x90\n" + std::string(77, ' ') + "end\n");
}

TEST(VirtualTerminal, DoubleWidthCharacterCountsOnce) {
  // The literal is split because a hex escape takes every hex digit that follows; joined, the b
  // would become part of \xad.
  const Screen screen = after(
      "a\xe4\xb8\xad"
      "b",
      1, 10);
  // The wide character fills columns 2 and 3. Column 3 only continues it, so b lands in column 4
  // while rowChars gives three code points.
  EXPECT_TRUE(screen.cell(1, 3).continuation);
  EXPECT_EQ(screen.character(1, 4), U'b');
  EXPECT_EQ(screen.find(1, "b"), 4);
  EXPECT_EQ(screen.rowChars(1).substr(0, 3), U"a\u4E2Db");
}

TEST(VirtualTerminal, KeepsRowsScrolledOffAndCountsBells) {
  // Four lines on three rows: the last line feed pushes "one" off the top. Each \r is needed
  // because a line feed alone keeps the column.
  const Screen screen = after("one\r\ntwo\r\nthree\r\nfour\a\a", 3, 20);
  EXPECT_EQ(screen.scrollback(), std::vector<std::string>{"one"});
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "two");
  EXPECT_EQ(screen.rowText(3).substr(0, 4), "four");
  EXPECT_EQ(screen.bells, 2);
}

TEST(VirtualTerminal, AlternateScreenKeepsThePrimaryOne) {
  VirtualTerminal terminal(5, 20);
  // The cursor is sent home before writing, so "alternate" starts in column 1 wherever the primary
  // screen left the cursor.
  terminal.feed("primary\x1b[?1049h\x1b[H\x1b[2Jalternate");
  EXPECT_TRUE(terminal.snapshot().altScreen);
  EXPECT_EQ(terminal.snapshot().find(1, "alternate"), 1);
  terminal.feed("\x1b[?1049l");
  EXPECT_FALSE(terminal.snapshot().altScreen);
  EXPECT_EQ(terminal.snapshot().find(1, "primary"), 1);
}

TEST(Screen, CellOutsideTheScreenIsRefused) {
  const Screen screen(25, 80);
  // Rows and columns count from 1, so 0 is outside and (25, 80) is the last cell.
  EXPECT_THROW(screen.cell(0, 1), std::out_of_range);
  EXPECT_THROW(screen.cell(26, 1), std::out_of_range);
  EXPECT_THROW(screen.cell(1, 81), std::out_of_range);
  EXPECT_NO_THROW(screen.cell(25, 80));
}

TEST(Screen, DumpShowsNumberedRowsAndCursor) {
  const std::string dump = after("\x1b[2;1Hhello\x1b[3;4H", 3, 10).dump(true);
  EXPECT_NE(dump.find("cursor at row 3, column 4 (shown)"), std::string::npos) << dump;
  // The row is padded to the full ten columns, hence five blanks after "hello".
  EXPECT_NE(dump.find("  2|hello     |"), std::string::npos) << dump;
  EXPECT_NE(dump.find("   :..........:"), std::string::npos) << dump;
}

}  // namespace
