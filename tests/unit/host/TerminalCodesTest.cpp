/*
 * Checks the control strings made for a terminal, from the built-in ANSI set and from terminfo
 * descriptions. A terminal name goes through profileOf to TerminalCodes::of, and the strings that
 * come out are compared with literals or with what tputs makes of the same capability at the same
 * line speed. Turning a description's delays into pad characters is tested apart, with a table of
 * rules. How much is checked depends on which terminals the machine has descriptions of.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Terminfo.h"
#include "host/SignalGuard.h"
#include "host/TerminalCodes.h"
#include "host/TerminalProfile.h"

namespace pc::host {
namespace {

using Code = TerminalCodes::Code;

// A machine may lack some descriptions, so a missing one is reported on the output and its checks
// are passed over instead of failing the test.
bool described(const char* term) {
  if (profileOf(term).described) return true;
  std::printf("no terminfo description of %s here: not checked\n", term);
  return false;
}

TEST(TerminalCodes, TheBuiltInSetIsTheOneTheProgramsHaveAlwaysSent) {
  for (const TerminalCodes& codes :
       {TerminalCodes::builtIn(), TerminalCodes::of(profileOf(nullptr)),
        TerminalCodes::of(profileOf("no-such-terminal-kv"))}) {
    ASSERT_TRUE(codes.builtInSet());
    EXPECT_EQ(codes.cursorAddress({1, 1}), "\x1b[H");
    // A coordinate of 1 is the default of the sequence and is left out: column 1 here, row 1 in
    // the next check.
    EXPECT_EQ(codes.cursorAddress({5, 1}), "\x1b[5H");
    EXPECT_EQ(codes.cursorAddress({1, 7}), "\x1b[;7H");
    EXPECT_EQ(codes.cursorAddress({12, 34}), "\x1b[12;34H");
    EXPECT_EQ(codes.up(1), "\x1b[A");
    EXPECT_EQ(codes.up(5), "\x1b[5A");
    EXPECT_EQ(codes.down(3), "\n\n\n");
    // The shorter form wins: three backspaces are 3 bytes against 4 for the escape sequence. At
    // four columns both take 4 bytes and the sequence is chosen.
    EXPECT_EQ(codes.left(3), "\b\b\b");
    EXPECT_EQ(codes.left(4), "\x1b[4D");
    EXPECT_EQ(codes.right(1), "\x1b[C");
    EXPECT_EQ(codes.column(9), "\x1b[9G");
    // The third argument is the number of rows; a region covering all of them, 1 to 25 of 25,
    // needs no parameters.
    EXPECT_EQ(codes.scrollRegion(1, 25, 25), "\x1b[r");
    EXPECT_EQ(codes.scrollRegion(1, 24, 25), "\x1b[1;24r");
    EXPECT_EQ(codes.scrollRegion(3, 50, 50), "\x1b[3;50r");
    EXPECT_EQ(codes.get(Code::EraseCharacters, 1), "\x1b[X");
    EXPECT_EQ(codes.get(Code::EraseCharacters, 12), "\x1b[12X");
    EXPECT_EQ(codes.defaultColours(), "\x1b[0m");
    EXPECT_EQ(codes.get(Code::CursorShape, 2), "\x1b[2 q");
    EXPECT_EQ(codes.resetSequence(25), terminalResetSequence);
    EXPECT_EQ(codes.stopSequence(25), terminalStopSequence);
  }
  // Without cursor shapes the reset is CAN, save cursor, full region, restore cursor, plain
  // colours, show cursor. Save and restore surround the region because setting it moves the cursor
  // home. The literals are split because a digit right after \x1b would be taken into the hex
  // escape.
  EXPECT_EQ(TerminalCodes::builtIn(Colours::Sixteen, false).resetSequence(25),
            "\x18\x1b"
            "7\x1b[r\x1b"
            "8\x1b[0m\x1b[?25h");
}

// Every code of a description comes out as tiparm and tputs make it: parameters, and
// padding by the line's speed, mandatory delays and the pad character. (tputs without
// a curses screen pads on a line that XON/XOFF paces too, so those terminals are
// checked apart.)
TEST(TerminalCodes, AreTheDescriptionsStringsPaddedAsTputsPadsThem) {
  // The order must be that of TerminalCodes::Code, because the index is cast to a code below. The
  // assertion after it catches a wrong count but not two names swapped.
  const char* names[] = {"cup",   "cuu",  "cuu1",  "cud",   "cud1", "cuf",   "cuf1",
                         "cub",   "cub1", "hpa",   "cr",    "ind",  "clear", "el",
                         "ech",   "ed",   "csr",   "sc",    "rc",   "dl1",   "il1",
                         "smir",  "rmir", "ich1",  "sgr0",  "bold", "blink", "setaf",
                         "setab", "op",   "civis", "cnorm", "Ss",   "Se",    "bel"};
  static_assert(sizeof names / sizeof names[0] == TerminalCodes::codeCount);
  ::unsetenv("NCURSES_NO_PADDING");
  // The speed stands twice, as a number for the codes and as the termios constant for tputs; the
  // two must agree in each row.
  const struct {
    const char* term;
    int baud;
    speed_t speed;
  } lines[] = {{"wy60", 9600, B9600},     {"wy60", 38400, B38400}, {"tvi912", 2400, B2400},
               {"dm2500", 19200, B19200}, {"adm3a", 9600, B9600},  {"xterm-256color", 0, B0},
               {"scoansi", 38400, B38400}};
  for (const auto& line : lines) {
    SCOPED_TRACE(std::string(line.term) + " at " + std::to_string(line.baud));
    if (!described(line.term)) continue;
    const TerminalCodes codes = TerminalCodes::of(profileOf(line.term), line.baud);
    for (std::size_t i = 0; i < TerminalCodes::codeCount; ++i) {
      const auto code = static_cast<Code>(i);
      // The colours only where the description has them: sixteen, or eight (0-7).
      if ((code == Code::Foreground || code == Code::Background || code == Code::DefaultColours) &&
          codes.colours() == Colours::None) {
        EXPECT_FALSE(codes.has(code)) << names[i];
        continue;
      }
      if ((code == Code::Bold || code == Code::Blink) && !codes.has(Code::AttributesOff)) continue;
      // 6 and 9 are the parameters, such as row and column for cup; 6 is also a valid colour on a
      // terminal with just eight.
      EXPECT_EQ(codes.get(code, 6, 9),
                terminfo::throughTputs(line.term, names[i], line.speed, 6, 9))
          << names[i];
    }
  }
}

TEST(TerminalPadding, DelaysBecomePadCharactersWhereTheLineNeedsThem) {
  const PaddingRules plain{9600};
  // The pad count is speed times delay over 9 bits, rounded down: 5 ms at 9600 is 48 bits, so 5
  // characters; at 38400 it is 192 bits, so 21. A star multiplies by the affected lines: 2 ms for
  // 3 lines is 6 ms, 57.6 bits, so 6. A slash makes the delay mandatory even with XON/XOFF.
  const struct {
    const char* text;
    PaddingRules rules;
    int affected;
    std::string expected;
  } cases[] = {
      {"a$<5>b", plain, 1, "a" + std::string(5, '\0') + "b"},  // 5 ms of 9-bit characters
      {"$<5>", PaddingRules{38400}, 1, std::string(21, '\0')},
      {"$<1.5>", plain, 1, std::string(1, '\0')},
      {"$<2*>", plain, 3, std::string(6, '\0')},
      {"$<2*/>", PaddingRules{9600, true}, 3, std::string(6, '\0')},
      {"x$<5>", PaddingRules{9600, true}, 1, "x"},  // the terminal paces the line itself
      {"x$<5/>", PaddingRules{9600, true}, 1, "x" + std::string(5, '\0')},
      {"$<5>", PaddingRules{9600, false, 19200}, 1, ""},  // below pb
      {"$<5>", PaddingRules{19200, false, 19200}, 1, std::string(10, '\0')},
      {"$<5>", PaddingRules{9600, false, -1, '\xff'}, 1, std::string(5, '\xff')},
      {"$<5/>", PaddingRules{9600, false, -1, '\0', true}, 1, ""},  // no pad character
      {"$<5>", PaddingRules{}, 1, ""},                              // the speed unknown
      {"$x$<y>$<", plain, 1, "$x$<y>$<"},                           // no delays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(padded(c.text, c.rules, c.affected), c.expected) << c.text;
  }
  termios line{};
  // Termios speed constants need not equal the speed they name, so lineSpeed has to translate.
  cfsetospeed(&line, B38400);
  EXPECT_EQ(lineSpeed(line), 38400);
  if (described("vt100")) {
    EXPECT_EQ(TerminalCodes::of(profileOf("vt100"), 9600).get(Code::Clear), "\x1b[H\x1b[J")
        << "XON/XOFF paces it";
  }
}

TEST(TerminalCodes, ColoursAndWrappingAsTheDescriptionHasThem) {
  const struct {
    const char* term;
    Colours colours;
    bool autoMargins;
    // True where the cursor waits in the last column after a character there and wraps only when
    // the next one comes.
    bool wrapsLate;
  } terminals[] = {
      {"xterm-256color", Colours::Sixteen, true, true},
      {"xterm", Colours::Eight, true, true},
      {"linux", Colours::Eight, true, true},
      {"vt100", Colours::None, true, true},
      {"xterm-mono", Colours::None, true, true},
      {"adm3a", Colours::None, true, false},
      {"wy50", Colours::None, true, false},
      {"scoansi", Colours::Eight, true, false},
      {"dm2500", Colours::None, false, false},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.term);
    if (!described(t.term)) continue;
    const TerminalCodes codes = TerminalCodes::of(profileOf(t.term));
    EXPECT_FALSE(codes.builtInSet());
    EXPECT_EQ(codes.colours(), t.colours);
    EXPECT_EQ(codes.autoMargins(), t.autoMargins);
    EXPECT_EQ(codes.wrapsLate(), t.wrapsLate);
  }
}

// The way out of a signal in the terminal's own codes: nothing of the ANSI set on a
// terminal that has none, the region reset with the cursor kept where it can be.
TEST(TerminalCodes, TheResetSequenceComesFromTheDescription) {
  if (described("adm3a")) {
    const TerminalCodes adm3a = TerminalCodes::of(profileOf("adm3a"));
    EXPECT_EQ(adm3a.resetSequence(24), "\x18") << "it has no region, colours or cursor codes";
    EXPECT_EQ(adm3a.stopSequence(24), adm3a.cursorAddress({24, 1}) + "\r\n");
    EXPECT_EQ(adm3a.stopSequence(24).find("\x1b["), std::string::npos);
  }
  if (described("vt100")) {
    const TerminalCodes vt100 = TerminalCodes::of(profileOf("vt100"));
    EXPECT_EQ(vt100.resetSequence(25),
              "\x18\x1b"
              "7\x1b[1;25r\x1b"
              "8\x1b[m\x0f");
  }
  if (described("xterm-256color")) {
    const TerminalCodes xterm = TerminalCodes::of(profileOf("xterm-256color"));
    // The parameters of get are passed as the description counts them, from 0: rows 0 to 29 of 30,
    // where scrollRegion counts from 1.
    EXPECT_EQ(xterm.resetSequence(30),
              "\x18" + xterm.get(Code::SaveCursor) + xterm.get(Code::ScrollRegion, 0, 29) +
                  xterm.get(Code::RestoreCursor) + xterm.get(Code::AttributesOff) +
                  xterm.get(Code::DefaultColours) + xterm.get(Code::TerminalShape) +
                  xterm.get(Code::ShowCursor));
  }
}

}  // namespace
}  // namespace pc::host
