/*
 * Runs the display against a string sink and a terminal emulator. Drawing calls change the
 * display's shadow at once, while the bytes reach the sink at a flush; the test takes them, feeds
 * the emulator and compares its screen with the shadow. Where the economy of the output matters,
 * the bytes themselves are searched or compared whole. The emulator keeps its state between feeds,
 * so output has to be fed to it in order, or the two drift apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "RandomOperations.h"
#include "TerminalEmulator.h"
#include "host/Sgr.h"
#include "host/TerminalDisplay.h"

namespace pc::host {
namespace {

// Width is capped at 80 columns while height is taken as it is: 132x50 gives 80x50. The least
// accepted size is 80x24, but a zero counts as unknown and not as too small, so 0x50 gives 80x25
// and no exception.
TEST(Geometry, FromTheTerminalSize) {
  EXPECT_EQ(geometryFor(80, 25), (Geometry{80, 25}));
  EXPECT_EQ(geometryFor(80, 24), (Geometry{80, 24}));
  EXPECT_EQ(geometryFor(132, 50), (Geometry{80, 50}));
  // A terminal that reports a zero size in either direction: the size is unknown.
  EXPECT_EQ(geometryFor(0, 0), (Geometry{80, 25}));
  EXPECT_EQ(geometryFor(0, 50), (Geometry{80, 25}));
  EXPECT_EQ(geometryFor(100, 0), (Geometry{80, 25}));
  for (auto [columns, rows] :
       {std::pair{79, 24}, std::pair{80, 23}, std::pair{40, 25}, std::pair{200, 10}}) {
    EXPECT_THROW(geometryFor(columns, rows), TerminalTooSmall) << columns << "x" << rows;
  }
}

TEST(TerminalDisplay, ModeAndSizeFollowTheGeometry) {
  StringSink sink;
  TerminalDisplay wide(sink, {80, 25});
  // Mode 3 is the 80-column colour text mode, mode 1 the 40-column one; the number follows the
  // width, and 30 rows do not change it.
  EXPECT_EQ(wide.mode(), 3);
  EXPECT_EQ(wide.columns(), 80);
  EXPECT_EQ(wide.rows(), 25);
  TerminalDisplay narrow(sink, {40, 30});
  EXPECT_EQ(narrow.mode(), 1);
  EXPECT_EQ(narrow.rows(), 30);
  EXPECT_EQ(narrow.cursorShape(), CursorShape::Underline);
  EXPECT_EQ(narrow.cellAt({30, 40}), (Cell{' ', 0x07}));
}

TEST(TerminalDisplay, WritesGlyphsInColourAtTheirPlace) {
  StringSink sink;
  // The emulator takes rows first, the display's geometry columns first.
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  // Five bytes from column 10: byte 01 lands in column 12 as a smiling face, not as a control
  // code, and C9 in column 13.
  d.write({3, 10}, "Hi\x01\xC9\xE1", makeAttribute(14, 0, false));
  d.write({25, 78}, "end", makeAttribute(9, 0, true));
  d.flushOutput();
  emu.feed(sink.take());
  expectSameScreen(d, emu, "write");
  EXPECT_EQ(emu.character(3, 12), U'\u263A');
  EXPECT_EQ(emu.foreground(3, 10), 11);  // PC yellow is bright ANSI yellow
  EXPECT_EQ(emu.character(25, 80), U'd');
  EXPECT_EQ(d.cellAt({3, 13}), (Cell{0xC9, 0x0E}));
  // The bottom-right cell written, nothing scrolled.
  EXPECT_EQ(emu.character(3, 10), U'H');
}

// On a terminal with eight colours and no cursor shapes, bright text is bold and the
// cursor keeps the terminal's own shape, up to the end.
TEST(TerminalDisplay, SendsOnlyWhatTheTerminalsDescriptionOffers) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25}, {1, 1}, 80, DisplayFeatures{Colours::Eight, false});
  // Colours 14 and 6 share the ANSI code 33 and differ in brightness, so going from one to the
  // other needs just the 22 that ends bold.
  d.write({2, 5}, "Hi", makeAttribute(14, 0, false));
  d.write({2, 7}, "lo", makeAttribute(6, 0, false));
  d.setCursorShape(CursorShape::Block);
  d.moveCursor({4, 1});
  d.flushOutput();
  d.finish();
  const std::string out = sink.take();
  emu.feed(out);
  EXPECT_NE(out.find("\x1b[0;1;33;40m"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[22m"), std::string::npos) << out;
  EXPECT_EQ(out.find(" q"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[9"), std::string::npos) << out;
  EXPECT_TRUE(emu.cell(2, 5).attrs.bold);
  EXPECT_FALSE(emu.cell(2, 7).attrs.bold);
  EXPECT_EQ(emu.foreground(2, 5), 3);  // yellow, the brightness is the boldness
  EXPECT_EQ(emu.character(2, 8), U'o');
}

TEST(TerminalDisplay, SgrOnlyWhenTheAttributeChanges) {
  StringSink sink;
  TerminalDisplay d(sink, {80, 25});
  d.write({1, 1}, "a", 0x0F);
  d.write({2, 1}, "b", 0x0F);
  d.fill({5, 1}, {5, 80}, ' ', 0x0F);
  d.write({3, 1}, "c", 0x02);
  d.flushOutput();
  std::string out = sink.take();
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(sgrFor(0x0F)), 1u);
  // From a colour the display set, only what differs.
  EXPECT_EQ(count(sgrChange(0x0F, 0x02)), 1u);
  // Counting the letter m works because none of the texts written contains it; the two are the
  // full sequence for 0F and the change to 02.
  EXPECT_EQ(count("m"), 2u) << "two SGR sequences in all: " << out;
}

TEST(TerminalDisplay, ScrollingTheWindowLeavesTheBottomRow) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  for (int r = 1; r <= 25; ++r) d.write({r, 1}, "row " + std::to_string(r), 0x07);
  d.scrollUp(1, 24, 0x1F);
  d.flushOutput();
  emu.feed(sink.take());
  expectSameScreen(d, emu, "scroll");
  EXPECT_EQ(emu.character(1, 5), U'2');
  EXPECT_EQ(emu.character(24, 1), U' ');
  EXPECT_EQ(emu.character(25, 5), U'2');
  EXPECT_EQ(emu.character(25, 6), U'5');
  EXPECT_EQ(d.cellAt({24, 1}), (Cell{' ', 0x1F}));
  // The new row is blank in the fill's colours; the region is reset afterwards.
  EXPECT_EQ(emu.foreground(24, 1), 15);

  // The region stays set for the next scroll: one line feed.
  d.write({24, 1}, "next", 0x1F);
  d.scrollUp(1, 24, 0x1F);
  d.flushOutput();
  std::string out = sink.take();
  // The letter r ends a scroll region sequence, and the text written here has none, so its absence
  // shows that the region was not sent again.
  EXPECT_EQ(out.find("r"), std::string::npos) << out;
  emu.feed(out);
  expectSameScreen(d, emu, "second scroll");
}

TEST(TerminalDisplay, OutputGoesOutOnlyWhenFlushed) {
  StringSink sink;
  TerminalDisplay d(sink, {80, 25});
  int hooked = 0;
  d.setFlushHook([&] { ++hooked; });
  d.write({1, 1}, "x", 0x07);
  d.beep();
  EXPECT_TRUE(sink.written.empty());
  d.flush();
  EXPECT_NE(sink.written.find('x'), std::string::npos);
  EXPECT_NE(sink.written.find('\a'), std::string::npos);
  // The hook belongs to flush; flushOutput sends without calling it, so the count stays at 1
  // below.
  EXPECT_EQ(hooked, 1);
  d.flushOutput();
  EXPECT_EQ(hooked, 1);
}

TEST(TerminalDisplay, CursorShapesAndPlace) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  d.setCursorShape(CursorShape::Hidden);
  d.flushOutput();
  // Compared whole: a new display has nothing else to send at its first flush while the cursor is
  // hidden.
  EXPECT_EQ(sink.take(), "\x1b[?25l");
  d.setCursorShape(CursorShape::Hidden);
  d.flushOutput();
  EXPECT_EQ(sink.take(), "") << "no change, nothing sent";

  d.write({5, 5}, "abc", 0x07);
  d.moveCursor({10, 20});
  d.setCursorShape(CursorShape::Underline);
  d.flushOutput();
  std::string out = sink.take();
  // The shape goes out before the cursor is shown, so that it does not appear in the old shape
  // first.
  EXPECT_NE(out.find("\x1b[3 q\x1b[?25h"), std::string::npos);
  emu.feed(out);
  EXPECT_EQ(emu.cursor(), (Position{10, 20})) << "a visible cursor stands at the display's cursor";

  d.setCursorShape(CursorShape::HalfBlock);
  d.flushOutput();
  EXPECT_NE(sink.take().find("\x1b[1 q"), std::string::npos);
  d.setCursorShape(CursorShape::Block);
  d.flushOutput();
  EXPECT_NE(sink.take().find("\x1b[2 q"), std::string::npos);
  EXPECT_EQ(d.cursorShape(), CursorShape::Block);

  // Out of range on both sides: row 99 is brought down to 25 and column 0 up to 1.
  d.moveCursor({99, 0});
  EXPECT_EQ(d.cursor(), (Position{25, 1}));
}

TEST(TerminalDisplay, SetModeClearsAndHomes) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  d.write({4, 4}, "gone", 0x4E);
  d.moveCursor({9, 9});
  d.setMode(3);
  d.flushOutput();
  emu.feed(sink.take());
  EXPECT_EQ(d.cursor(), (Position{1, 1}));
  EXPECT_EQ(d.cellAt({4, 4}), (Cell{' ', 0x07}));
  expectSameScreen(d, emu, "setMode");
}

TEST(TerminalDisplay, SetModeKeepingVideoMemoryOnlyHomes) {
  StringSink sink;
  TerminalDisplay d(sink, {80, 25});
  d.write({4, 4}, "kept", 0x4E);
  d.moveCursor({9, 9});
  d.flushOutput();
  // Emptied so that the comparison below sees just what the mode change sends.
  sink.take();
  d.setMode(3 | keepVideoMemory);
  d.flushOutput();
  EXPECT_EQ(sink.take(), "\x1b[H");  // the visible cursor moves home, nothing is erased
  EXPECT_EQ(d.cursor(), (Position{1, 1}));
  EXPECT_EQ(d.cellAt({4, 4}), (Cell{'k', 0x4E}));
}

TEST(TerminalDisplay, FillsOutsideTheScreenAreClippedOrDropped) {
  struct FillCase {
    Position topLeft;
    Position bottomRight;
    int painted;  // cells of the 80x25 screen the fill covers
  };
  // Painted cells are the overlap with the screen: 24,79 to 30,99 leaves rows 24 to 25 and columns
  // 79 to 80, so 4; -1,-1 to 1,2 leaves columns 1 to 2 of row 1, so 2.
  const FillCase cases[] = {
      {{26, 1}, {30, 80}, 0},   // below the screen
      {{1, 81}, {5, 90}, 0},    // right of it
      {{-3, -3}, {0, 80}, 0},   // above it
      {{1, -9}, {25, 0}, 0},    // left of it
      {{5, 5}, {4, 4}, 0},      // corners the wrong way round
      {{24, 79}, {30, 99}, 4},  // overlaps the bottom-right corner
      {{-1, -1}, {1, 2}, 2},    // overlaps the top-left corner
  };
  for (const FillCase& fc : cases) {
    StringSink sink;
    Emulator emu(25, 80);
    TerminalDisplay d(sink, {80, 25});
    // A visible cursor could make the flush send a move, so it is hidden, and that sequence taken,
    // before the output is required to be empty.
    d.setCursorShape(CursorShape::Hidden);
    d.flushOutput();
    emu.feed(sink.take());
    d.fill(fc.topLeft, fc.bottomRight, '#', 0x0C);
    d.flushOutput();
    std::string out = sink.take();
    emu.feed(out);
    int painted = 0;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) painted += d.cellAt({r, c}).character == '#' ? 1 : 0;
    }
    std::string name = std::to_string(fc.topLeft.row) + "," + std::to_string(fc.topLeft.column);
    EXPECT_EQ(painted, fc.painted) << name;
    if (fc.painted == 0) {
      EXPECT_EQ(out, "") << name;
    }
    expectSameScreen(d, emu, "fill " + name);
  }
}

TEST(TerminalDisplay, NothingBeyondColumn80OfAWiderTerminal) {
  StringSink sink;
  Emulator emu(25, 100);
  std::string wall;
  // Marks all 100 columns so that a wrap or an erase running past column 80 destroys a mark.
  for (int r = 1; r <= 25; ++r) wall += "\x1b[" + std::to_string(r) + ";1H" + std::string(100, '#');
  emu.feed(wall);
  // The terminal's real width is passed along with the 80-column geometry; the two differ here, so
  // erasing to the end of a line would go too far.
  TerminalDisplay d(sink, geometryFor(100, 25), {1, 1}, 100);
  d.fill({1, 1}, {25, 80}, ' ', 0x07);
  d.fill({2, 70}, {3, 80}, 0xB1, 0x02);
  d.write({4, 75}, "0123456789", 0x07);  // clipped at column 80
  d.write({5, 81}, "x", 0x07);           // off the screen
  d.flushOutput();
  emu.feed(sink.take());
  expectSameScreen(d, emu, "wide");
  for (int r = 1; r <= 25; ++r) {
    for (int c = 81; c <= 100; ++c) ASSERT_EQ(emu.character(r, c), U'#') << r << "," << c;
  }
  EXPECT_EQ(d.cellAt({4, 80}).character, '5');
}

TEST(TerminalDisplay, TheCursorFoundAtStartIsKeptOnTheScreen) {
  StringSink sink;
  TerminalDisplay d(sink, {80, 25});
  d.takeBack(Position{4, 1});
  EXPECT_EQ(d.cursor(), (Position{4, 1}));
  d.takeBack(Position{40, 120});
  EXPECT_EQ(d.cursor(), (Position{25, 80}));
  // An unreported position leaves the display's cursor as the call before set it.
  d.takeBack(std::nullopt);
  EXPECT_EQ(d.cursor(), (Position{25, 80}));
}

TEST(TerminalDisplay, AFullClearWhereTheCursorIsUnknownPlacesItAtTheFlush) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  d.moveCursor({5, 7});
  emu.feed("\x1b[9;9Hshell");  // the terminal's cursor where nobody reported it
  d.takeBack(std::nullopt);
  ASSERT_EQ(d.cursor(), (Position{5, 7}));
  d.fill({1, 1}, {25, 80}, ' ', 0x07);  // cleared without moving the cursor
  d.flushOutput();
  emu.feed(sink.take());
  EXPECT_EQ(emu.character(9, 9), U' ');
  // Five letters from 9,9 left the terminal's cursor at 9,14, so reaching 5,7 takes a move the
  // display must send itself.
  EXPECT_EQ(emu.cursor(), (Position{5, 7}));
}

TEST(TerminalDisplay, FinishRestoresTheTerminalsOwnCursor) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  d.setCursorShape(CursorShape::Hidden);
  d.write({1, 1}, "x", 0x0C);
  d.moveCursor({7, 3});
  // Called with output still pending: finish has to send the text and the cursor move before the
  // closing sequences.
  d.finish();
  std::string out = sink.take();
  emu.feed(out);
  EXPECT_EQ(emu.cursor(), (Position{7, 3}));
  const std::string tail = "\x1b[0 q\x1b[?25h";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
}

// Many operations in a row, the emulator checked against the shadow after each
// flush: catches a cursor the display thinks is elsewhere, a lost SGR, a scroll
// region left set or a wrap it did not expect.
TEST(TerminalDisplay, EmulatorAgreesWithTheShadowThroughAMixOfOperations) {
  struct Case {
    Geometry g;
    int terminalColumns;
  };
  // The last case is an 80-column display on a 100-column terminal, where a character in column 80
  // does not reach the terminal's edge.
  for (Case k : {Case{{80, 25}, 80}, Case{{40, 25}, 40}, Case{{80, 50}, 80}, Case{{80, 25}, 100}}) {
    const Geometry g = k.g;
    StringSink sink;
    Emulator emu(g.rows, k.terminalColumns);
    TerminalDisplay d(sink, g, {1, 1}, k.terminalColumns);
    playRandomOperations(d, 1234, 1000, [&](int step) {
      emu.feed(sink.take());
      expectSameScreen(d, emu, "step " + std::to_string(step));
      // A hidden cursor may stand elsewhere than the display's until it is shown.
      if (d.cursorShape() != CursorShape::Hidden) {
        ASSERT_EQ(emu.cursor(), d.cursor());
      }
    });
    // A failed assertion in the lambda leaves just the lambda, so the test itself has to stop
    // before the next geometry.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace pc::host

namespace pc::host {
namespace {

TEST(TerminalDisplay, RedrawPaintsTheShadowOverWhateverTheTerminalShows) {
  StringSink sink;
  Emulator emu(25, 80);
  TerminalDisplay d(sink, {80, 25});
  d.fill({1, 1}, {25, 80}, ' ', 0x07);
  d.write({1, 1}, "Title", 0x1F);
  d.write({10, 5}, "\x01 mixed ", 0x0C);
  d.write({25, 70}, "bottom row", 0x8E);
  d.moveCursor({11, 7});
  d.setCursorShape(CursorShape::HalfBlock);
  d.flushOutput();
  emu.feed(sink.take());
  // A shell wrote over the screen and left its cursor elsewhere.
  emu.feed("\x1b[0m\x1b[2J\x1b[3;3H$ fg\r\n\x1b[?25l");
  d.write({12, 1}, "pending", 0x07);  // not sent yet: the redraw covers it too
  // The display cannot know what the terminal now shows, so the redraw must not rely on what was
  // last sent: cursor, colours or cells.
  d.redraw();
  d.flushOutput();
  const std::string redrawn = sink.take();
  emu.feed(redrawn);
  expectSameScreen(d, emu, "after the redraw");
  EXPECT_EQ(emu.cursor(), (Position{11, 7}));
  // The shell hid the cursor behind the display's back; the display's shape has not changed since
  // its last flush, yet it must be sent again.
  EXPECT_NE(redrawn.find("\x1b[1 q\x1b[?25h"), std::string::npos) << "shape and shown";
}

}  // namespace
}  // namespace pc::host
