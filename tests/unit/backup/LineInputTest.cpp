#include "WizardTestSupport.h"
#include "backup/AnswerParser.h"

namespace backup::test {
namespace {

using pc::keys::Named;
namespace mod = pc::modifier;
using Keys = std::vector<pc::KeyEvent>;

Keys text(std::string_view s) {
  return pc::keys::text(s);
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys key(Named k, std::uint8_t mods = 0) {
  return {pc::keys::named(k, mods)};
}
Keys code(std::uint8_t c) {
  return {pc::keys::character(c)};
}

// row and value differ when parsing drops something the screen keeps: a,b typed in quotes is shown
// with them but returned without. beeps counts the keys refused with the bell.
struct EditCase {
  const char* name;
  Keys keys;
  std::string row;    // row 1 after Enter, behind the prompt "Q? "
  std::string value;  // what askLine returns
  int beeps = 0;
};

TEST_F(ConsoleTest, LineEditorKeys) {
  // Tabs count from the start of the answer, not of the row: after a, seven blanks lead to the
  // stop at 8, though the prompt already takes three columns. Word left from the end of "abc def"
  // goes from 7 to 4, so X replaces d. Right at the end adds a blank, whereas Del there does
  // nothing. Up, PgDn, Shift-Tab, Alt-X, Alt-F3 and code 7 make up the six beeps.
  const EditCase cases[] = {
      {"typed", text("abc\r"), "abc", "abc"},
      {"left overwrites", text("abc") + key(Named::Left) + key(Named::Left) + text("X\r"), "aXc",
       "aXc"},
      {"insert pushes right", text("abc") + key(Named::Home) + key(Named::Insert) + text("XY\r"),
       "XYabc", "XYabc"},
      {"left ends insert", key(Named::Insert) + text("ab") + key(Named::Left) + text("Z\r"), "aZ",
       "aZ"},
      {"ctrl-r and ctrl-] as ins and left", code(18) + text("ab") + code(29) + text("Z\r"), "aZ",
       "aZ"},
      {"backspace", text("abc") + key(Named::Backspace) + text("\r"), "ab", "ab"},
      {"backspace at the start", text("abc") + key(Named::Home) + code(8) + text("\r"), "bc", "bc"},
      {"right adds a blank", text("ab") + key(Named::Right) + text("c\r"), "ab c", "ab c"},
      {"ctrl-\\ moves right", text("ab") + code(11) + code(28) + text("X\r"), "aX", "aX"},
      {"del", text("abc") + key(Named::Home) + key(Named::Delete) + text("\r"), "bc", "bc"},
      {"del at the end", text("abc") + key(Named::Delete) + text("\r"), "abc", "abc"},
      {"word left", text("abc def") + key(Named::Left, mod::ctrl) + text("X\r"), "abc Xef",
       "abc Xef"},
      {"word left twice", text("abc def") + code(2) + code(2) + text("X\r"), "Xbc def", "Xbc def"},
      {"word right", text("abc def") + key(Named::Home) + code(6) + text("X\r"), "abc Xef",
       "abc Xef"},
      {"word right to the end",
       text("abc") + key(Named::Home) + key(Named::Right, mod::ctrl) + text("X\r"), "abcX", "abcX"},
      {"end", text("abc") + key(Named::Home) + key(Named::End) + text("d\r"), "abcd", "abcd"},
      {"ctrl-n end", text("abc") + code(11) + code(14) + text("d\r"), "abcd", "abcd"},
      {"esc clears", text("abc") + key(Named::Esc) + text("d\r"), "d", "d"},
      {"ctrl-u clears", text("abc") + code(21) + text("\r"), "", ""},
      {"ctrl-end deletes to the end",
       text("abcdef") + key(Named::Home) + key(Named::Right) + key(Named::Right) +
           key(Named::End, mod::ctrl) + text("\r"),
       "ab", "ab"},
      {"ctrl-e deletes to the end", text("abcdef") + code(11) + code(5) + text("\r"), "", ""},
      {"tab", text("a\tb\r"), "a       b", "a       b"},
      {"tab at a multiple of 8", text("12345678\tb\r"), "12345678        b", "12345678        b"},
      {"ctrl-j does nothing", text("a") + key(Named::Enter, mod::ctrl) + text("b\r"), "ab", "ab"},
      {"control codes typed as glyphs", code(1) + code(26) + text("\r"), "\x01\x1A", "\x01\x1A"},
      {"bell keys",
       text("a") + key(Named::Up) + key(Named::PageDown) + key(Named::Tab, mod::shift) +
           Keys{pc::keys::alt('x')} + Keys{pc::keys::function(3, mod::alt)} + code(7) + text("\r"),
       "a", "a", 6},
      {"silent keys",
       text("a") + Keys{pc::keys::function(2)} + Keys{pc::keys::function(12)} + code(253) +
           text("\r"),
       "a", "a"},
      {"quotes kept on screen", text("\"a,b\"\r"), "\"a,b\"", "a,b"},
  };
  for (const EditCase& ec : cases) {
    pc::sim::SimMachine machine;
    machine.keyboard.queue(ec.keys);
    pc::Bytes value;
    runWithConsole(machine, [&](FatalReport&, Console& c) {
      c.clearScreen();
      value = c.askLine("Q");
      EXPECT_EQ(c.position(), (pc::Position{2, 1})) << ec.name;
    });
    std::string expected = "Q? " + ec.row;
    // The row is read back without trailing blanks, so the expected text must lose them too: for
    // an emptied answer "Q? " becomes "Q?".
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(machine.display.trimmedRow(1), expected) << ec.name;
    EXPECT_EQ(value, ec.value) << ec.name;
    EXPECT_EQ(machine.display.beeps(), ec.beeps) << ec.name;
    EXPECT_EQ(machine.keyboard.scriptLeft(), 0u) << ec.name;
  }
}

// The key word an extended key buffers: code 0 and the scan code.
pc::KeyEvent extended(std::uint8_t scan) {
  // Only the scan code and the word are set. The scan code goes in the high byte: 0x48 gives the
  // word 0x4800, with a low byte of 0.
  pc::KeyEvent e;
  e.scan = scan;
  e.word = static_cast<std::uint16_t>(scan << 8);
  return e;
}

struct BellCase {
  pc::KeyEvent key;
  bool rings;
};

// Both edges of every range of keys that ring the bell, and the keys next to them,
// which must not ring.
TEST(LineEditorBell, RingsForItsKeysAndNotForTheirNeighbours) {
  // A range is pinned by its two ends, which ring, and the keys just outside, which do not: 0x2C
  // and 0x32 ring, 0x2B and 0x33 are silent. Moving a limit by one therefore fails a case.
  const BellCase cases[] = {
      {pc::keys::character(6), false},  {pc::keys::character(7), true},
      {pc::keys::character(8), false},  {pc::keys::character(11), false},
      {pc::keys::character(12), true},  {pc::keys::character(29), false},
      {pc::keys::character(30), true},  {pc::keys::character(31), true},
      {pc::keys::character(32), false}, {extended(0x02), false},
      {extended(0x03), true},  // Ctrl-2
      {extended(0x04), false},          {extended(0x0E), false},
      {extended(0x0F), true},  // Shift-Tab
      {extended(0x10), true},  // Alt-Q
      {extended(0x19), true},  // Alt-P
      {extended(0x1A), false},          {extended(0x1D), false},
      {extended(0x1E), true},  // Alt-A
      {extended(0x26), true},  // Alt-L
      {extended(0x27), false},          {extended(0x2B), false},
      {extended(0x2C), true},                                     // Alt-Z
      {extended(0x32), true},                                     // Alt-M
      {extended(0x33), false},          {extended(0x3B), false},  // F1 alone
      {extended(0x44), false},                                    // F10 alone
      {extended(0x47), false},                                    // Home
      {extended(0x48), true},                                     // Up
      {extended(0x49), true},                                     // PgUp
      {extended(0x4A), false},          {extended(0x4F), false},  // End
      {extended(0x50), true},                                     // Down
      {extended(0x51), true},                                     // PgDn
      {extended(0x52), false},                                    // Ins
      {extended(0x53), false},                                    // Del
      {extended(0x54), true},                                     // Shift-F1
      {extended(0x71), true},                                     // Alt-F10
      {extended(0x72), false},          {extended(0x75), false},  // Ctrl-End
      {extended(0x76), true},                                     // Ctrl-PgDn
      {extended(0x77), true},                                     // Ctrl-Home
      {extended(0x78), true},                                     // Alt-1
      {extended(0x83), true},                                     // Alt-=
      {extended(0x84), true},                                     // Ctrl-PgUp
      {extended(0x85), false},                                    // F11 alone
      {extended(0x86), false},                                    // F12 alone
      {extended(0x87), true},                                     // Shift-F11
      {extended(0x8C), true},                                     // Alt-F12
      {extended(0x8D), false},
  };
  for (const BellCase& bc : cases) {
    pc::sim::SimMachine machine;
    machine.keyboard.queue(bc.key);
    // Enter ends the input without a beep of its own, so the count belongs to the key under test.
    machine.keyboard.queue(pc::keys::named(Named::Enter));
    runWithConsole(machine, [&](FatalReport&, Console& c) { c.askLine("Q"); });
    EXPECT_EQ(machine.display.beeps(), bc.rings ? 1 : 0) << "key word " << std::hex << *bc.key.word;
  }
}

struct ParseCase {
  const char* answer;
  std::optional<pc::Bytes> value;
};

TEST(AnswerParser, Values) {
  // Leading blanks, tabs and line feeds are skipped, but at the end only blanks go, so y followed
  // by a tab keeps the tab. Quotes protect commas and blanks and need not be closed; after a
  // closing quote only blanks may follow. A comma outside quotes rejects the answer, even as the
  // last character.
  const ParseCase cases[] = {
      {"  y  ", "y"},
      {"\"y\"", "y"},
      {"\"y", "y"},
      {"\"a,b\"", "a,b"},
      {"\"y\"x", std::nullopt},
      {"y,", std::nullopt},
      {"A,B", std::nullopt},
      {"   ", ""},
      {"", ""},
      {"\t\n y", "y"},
      {"\" y \"  ", " y "},
      {"y\t", "y\t"},
      {"CD\\KV", "CD\\KV"},
      {"a b ", "a b"},
  };
  for (const ParseCase& pc : cases) {
    EXPECT_EQ(parseAnswer(pc.answer), pc.value) << '[' << pc.answer << ']';
  }
}

TEST_F(ConsoleTest, RejectedAnswerSaysRedoFromStartAndAsksAgain) {
  m.keyboard.type("A,B\rx\r");
  pc::Bytes value;
  run([&](Console& c) {
    c.clearScreen();
    value = c.askLine("Q");
  });
  // askLine deals with the rejection itself: it leaves row 2 blank, prints the message in row 3,
  // asks again in row 4 and returns only the second answer.
  EXPECT_EQ(value, "x");
  EXPECT_EQ(row(1), "Q? A,B");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "Redo from start");
  EXPECT_EQ(row(4), "Q? x");
}

// The printer gets the text stream that redirected standard output gets: the prompt,
// the answer as accepted (not the keys that edited it) and the line ends, CR LF.
TEST(LineInputPrinterEcho, CarriesTheAcceptedAnswerAndEveryLineEnd) {
  const std::string expected = "before\r\nQ? a,b\r\n\r\nRedo from start\r\nQ? xz\r\nafter\r\n";
  for (bool redirected : {false, true}) {
    pc::sim::SimMachine m;
    m.dos.standardOutputRedirected = redirected;
    m.keyboard.type("a,b\rxy");
    m.keyboard.queue(pc::keys::named(Named::Backspace));
    m.keyboard.type("z\r");
    int code = runWithConsole(m, [&](FatalReport&, Console& c) {
      m.keyboard.press(pc::keys::named(Named::PrintScreen, mod::ctrl));
      c.serviceKeyRequests();
      c.printLine("before");
      EXPECT_EQ(c.askLine("Q"), "xz");
      c.printLine("after");
    });
    EXPECT_EQ(code, returned);
    EXPECT_EQ(m.printer.printed, expected) << redirected;
    if (redirected) {
      EXPECT_EQ(m.dos.standardOutput, expected);
    }
  }
  // A printer that fails on the answer ends the program with the report.
  pc::sim::SimMachine m;
  m.printer.refuseFrom = std::string("Q? ").size();
  m.keyboard.type("ab\rk");
  int code = runWithConsole(m, [&](FatalReport&, Console& c) {
    m.keyboard.press(pc::keys::named(Named::PrintScreen, mod::ctrl));
    c.serviceKeyRequests();
    c.askLine("Q");
    ADD_FAILURE() << "askLine returned";
  });
  EXPECT_EQ(code, failureReportStatus);
  EXPECT_EQ(m.printer.printed, "Q? ");
  EXPECT_EQ(m.display.trimmedRow(1), "Q? ab");
  EXPECT_EQ(m.display.trimmedRow(2).rfind("Device I/O error in module KVBACK10", 0), 0u);
}

// An answer holds 255 characters: the last a is refused with one beep, and Enter still works. With
// "? " in front, 257 columns fill three rows of 80 and leave 17 characters in row 4.
TEST_F(ConsoleTest, The256thCharacterRingsTheBell) {
  m.keyboard.type(std::string(256, 'a') + "\r");
  pc::Bytes value;
  run([&](Console& c) {
    c.clearScreen();
    value = c.askLine("");
  });
  EXPECT_EQ(value, std::string(255, 'a'));
  EXPECT_EQ(m.display.beeps(), 1);
  EXPECT_EQ(row(4), std::string(257 - 240, 'a'));  // "? " + 255 characters over four rows
}

TEST_F(ConsoleTest, AnswerFillingTheRowShowsTheCursorOnTheNextRow) {
  const std::string prompt = "Which drive letter is for your 3.25 inch disk drive (A or B)";
  ASSERT_EQ(prompt.size(), 60u);
  m.keyboard.type(std::string(17, 'b'));
  m.keyboard.queue(pc::keys::character('\r'));
  run([&](Console& c) {
    c.clearScreen();
    c.locate(12, 1);
    m.keyboard.press(pc::keys::character('x'));  // read first: the cursor after one character
    c.askLine(prompt);
    c.printText("next");
  });
  // The prompt's 60 characters, "? ", x and 17 times b fill the 80 columns, so the cursor wraps to
  // row 13. Enter then ends that row, which stays empty, and the next output is in row 14.
  EXPECT_EQ(row(12), prompt + "? x" + std::string(17, 'b'));
  EXPECT_EQ(row(13), "");
  EXPECT_EQ(row(14), "next");
  // The cursor was last shown at column 1 of the row below the full row.
  EXPECT_EQ(m.display.cursor(), (pc::Position{13, 1}));
}

// Enter moves on from the row the cursor is in, not from the end of the answer. Home puts it in
// row 1, so "over" starts in row 2 and covers four of the twelve w that wrapped there.
TEST_F(ConsoleTest, EnterWithTheCursorOnTheFirstRowOfAWrappedAnswer) {
  m.keyboard.type(std::string(90, 'w'));
  m.keyboard.queue(pc::keys::named(Named::Home));
  m.keyboard.queue(pc::keys::character('\r'));
  run([&](Console& c) {
    c.clearScreen();
    c.askLine("");
    c.printText("over");
  });
  EXPECT_EQ(row(1), "? " + std::string(78, 'w'));
  EXPECT_EQ(row(2), "over" + std::string(8, 'w'));
}

// Row 25 does not scroll with the rows above it. The answer starts in row 24 and wraps after 77
// characters, which scrolls once; Enter scrolls again, so the text ends up in rows 22 and 23.
TEST_F(ConsoleTest, AnswerWrapsAndScrollsTheWindow) {
  m.keyboard.type(std::string(100, 'z') + "\r");
  run([&](Console& c) {
    c.clearScreen();
    c.locate(25, 1);
    c.printText("status");
    c.locate(24, 1);
    EXPECT_EQ(c.askLine("Q"), std::string(100, 'z'));
    EXPECT_EQ(c.position(), (pc::Position{24, 1}));
  });
  EXPECT_EQ(row(22), "Q? " + std::string(77, 'z'));
  EXPECT_EQ(row(23), std::string(23, 'z'));
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "status");
}

// The cursor stands behind the a when Ctrl-C is read, but the break moves it to the end first, so
// the mark follows abc. No failure report is printed, so the prompt comes directly in the next
// row.
TEST_F(ConsoleTest, CtrlCEndsWithBreakAfterTheTypedText) {
  m.keyboard.type("abc");
  m.keyboard.queue(pc::keys::named(Named::Left));
  m.keyboard.queue(pc::keys::named(Named::Left));
  m.keyboard.queue(pc::keys::character(3));
  m.keyboard.type("k");  // answers the prompt
  int code = run([&](Console& c) {
    c.clearScreen();
    c.locate(10, 1);
    c.askLine("Which drive");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(row(10), "Which drive? abc*Break*");
  EXPECT_EQ(row(11), "Hit any key to return to system");
}

TEST_F(ConsoleTest, CtrlBreakAlreadyWaitingEndsTheLineInputAtOnce) {
  m.keyboard.type("k");
  int code = run([&](Console& c) {
    c.clearScreen();
    // The break discards this a, so it must not show in row 1. The k comes later from the script
    // and answers the prompt at the end.
    m.keyboard.press(pc::keys::character('a'));
    m.keyboard.press(pc::keys::named(Named::Break));  // empties the type-ahead
    c.askLine("Q");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(row(1), "Q? *Break*");
}

// The hook takes the armed F1 and sets keyHit; the line editor goes on as if a and b had been
// typed in a row.
TEST_F(ConsoleTest, ArmedF1IsNeitherShownNorAnsweredWithTheBell) {
  m.keyboard.type("a");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("b\r");
  pc::Bytes value;
  run([&](Console& c) {
    c.keyHook().keyArmed = true;
    c.clearScreen();
    value = c.askLine("");
  });
  EXPECT_EQ(value, "ab");
  EXPECT_EQ(m.display.beeps(), 0);
  EXPECT_TRUE(console->keyHook().keyHit.load());
}

TEST_F(ConsoleTest, RedirectedInputIsReadByteByByteAndItsEndFails) {
  m.dos.standardInput = std::string("a\nb\r") + "cd";
  m.keyboard.type("k");
  pc::Bytes first;
  int code = run([&](Console& c) {
    c.clearScreen();
    first = c.askLine("Q");
    c.askLine("R");
  });
  EXPECT_EQ(first, "ab");  // line feed ignored
  EXPECT_EQ(code, failureReportStatus);
  EXPECT_EQ(row(1), "Q? ab");
  EXPECT_EQ(row(2), "R? cd");
  EXPECT_EQ(row(3).rfind("Input past end of file in module KVBACK10 at address ", 0), 0u);
  EXPECT_EQ(row(5), "");  // no prompt: standard input is not the console
}

// The prompts and the redo message go only to the stream. The screen shows the typed text alone,
// which is why the second answer is already in row 2.
TEST_F(ConsoleTest, RedirectedOutputGetsThePromptAndTheAnswerTheScreenTheEcho) {
  m.dos.standardOutputRedirected = true;
  m.keyboard.type("A,B\rok\r");
  pc::Bytes value;
  run([&](Console& c) {
    c.clearScreen();
    value = c.askLine("Q");
  });
  EXPECT_EQ(value, "ok");
  EXPECT_EQ(m.dos.standardOutput, "Q? A,B\r\n\r\nRedo from start\r\nQ? ok\r\n");
  EXPECT_EQ(row(1), "A,B");
  EXPECT_EQ(row(2), "ok");
}

// A line end is inserted before the character that would stand in column 81, not after column 80:
// behind the 62 columns of the long prompt, 18 characters get only the final line end, while a
// 19th goes to a new line.
TEST(RedirectedLineInput, CountsTheAnswersColumns) {
  const std::string drive = "Which drive letter is for your 3.25 inch disk drive (A or B)";
  const struct {
    std::string prompt;
    std::string answer;
    std::string written;
  } cases[] = {
      {"Q", std::string(100, 'a'),
       "Q? " + std::string(77, 'a') + "\r\n" + std::string(23, 'a') + "\r\n"},
      // The prompt ends in column 62: the 19th character would stand in column 81.
      {drive, "abcdefghijklmnopqrs", drive + "? abcdefghijklmnopqr\r\ns\r\n"},
      {drive, "abcdefghijklmnopqr", drive + "? abcdefghijklmnopqr\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    pc::sim::SimMachine pc;
    pc.dos.standardOutputRedirected = true;
    pc.keyboard.type(c.answer + "\r");
    runWithConsole(pc, [&](FatalReport&, Console& console) {
      console.clearScreen();
      // The line ends inserted in the stream are not part of the returned answer.
      EXPECT_EQ(console.askLine(c.prompt), c.answer);
      console.printText("x");  // the count starts again after the line end
    });
    EXPECT_EQ(pc.dos.standardOutput, c.written + "x");
  }
}

}  // namespace
}  // namespace backup::test
