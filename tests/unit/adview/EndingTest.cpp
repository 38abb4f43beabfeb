// How the viewer ends: failure reports of the file steps, critical errors,
// Ctrl-Break at each kind of polling point, a Ctrl-C noticed by the system, and the
// handlers put back on every way out.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HookedMachine.h"
#include "adview/AdFile.h"
#include "adview/Run.h"
#include "pc/Keys.h"
#include "pc/sim/SimMachine.h"

namespace {

using namespace std::chrono_literals;

// Kept at namespace scope so that the lambdas without captures further down, which become plain
// function pointers, can use it.
const pc::KeyEvent ctrlBreak = pc::keys::named(pc::keys::Named::Break);

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Each line is two bytes, so line n starts at offset 2 * (n - 1); the failure offsets below rely
// on that.
std::string emptyLines(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += "\r\n";
  return file;
}

// The location tells which step failed. Two of the four belong to reading: a block fetched at the
// start of a line fails in the end-of-text test, one fetched inside a line fails in the line read.
constexpr const char* atOpen = "0000:00A2";
constexpr const char* atEndOfText = "0000:00C1";
constexpr const char* atReadLine = "0000:00DC";
constexpr const char* atClose = "0000:0107";

std::string report(const char* number, const char* at) {
  return std::string("Runtime error ") + number + " at " + at + ".";
}

// The foreign cell must be gone and the attributes set, which shows that the clearing comes before
// the open. As the open failed, nothing may be read or closed.
TEST(ViewerFailure, MissingFileReportsOnTheClearedScreen) {
  pc::sim::SimMachine m;
  m.display.setCell({1, 1}, pc::Cell{'#', 0x4E});
  EXPECT_EQ(m.run(adview::run), 2);
  EXPECT_EQ(m.display.screenText(), report("002", atOpen));
  EXPECT_EQ(m.display.rowAttributes(1), std::vector<pc::Attribute>(80, 0x0F));
  EXPECT_EQ(m.display.cursor(), (pc::Position{2, 1}));
  EXPECT_TRUE(m.dos.readSizes.empty());
  EXPECT_EQ(m.log.find("dos.close"), -1);
}

// The exit code is the same number as the one in the report, given separately so that both are
// checked.
struct FailureCase {
  const char* name;
  pc::sim::SimFile file;
  std::string report;
  int exitCode;
};

// Sets the bytes first and then lets the callable change the file, so a fault can adjust any
// field. The parameter is auto because every lambda has its own type.
pc::sim::SimFile failing(std::string bytes, auto&& fault) {
  pc::sim::SimFile f;
  f.bytes = std::move(bytes);
  fault(f);
  return f;
}

TEST(ViewerFailure, EachFileStepReportsItsErrorAndLocation) {
  using F = pc::sim::SimFile;
  const FailureCase cases[] = {
      {"too many open files", failing("text\r\n", [](F& f) { f.openError = 4; }),
       report("004", atOpen), 4},
      {"access denied", failing("text\r\n", [](F& f) { f.openError = 5; }), report("005", atOpen),
       5},
      {"first block, in the end-of-text test",
       failing("text\r\n", [](F& f) { f.readErrorAtOffset = 0; }), report("005", atEndOfText), 5},
      {"next block, inside a line",
       failing(repeat('a', 200) + "\r\n",
               [](F& f) {
                 // The first block holds 128 of the 200 a. The second starts at offset 128 and
                 // covers 150, so the fault strikes while the line is still being read.
                 f.readErrorAtOffset = 150;
                 f.readError = 30;
               }),
       report("030", atReadLine), 30},
      {"next block, at the start of a line",
       failing(repeat('a', 126) + "\r\nB\r\n", [](F& f) { f.readErrorAtOffset = 130; }),
       report("005", atEndOfText), 5},
      {"after the hundred and first line",
       failing(emptyLines(150), [](F& f) { f.readErrorAtOffset = 290; }),
       report("005", atEndOfText), 5},
      {"close", failing("text\r\n", [](F& f) { f.closeError = 6; }), report("006", atClose), 6},
      {"drive not ready",
       failing("text\r\n",
               [](F& f) {
                 f.readErrorAtOffset = 0;
                 f.readCritical = pc::CriticalError{2};
               }),
       report("152", atEndOfText), 152},
      {"a device that never ends", failing("AD\r\n", [](F& f) { f.zeroTail = 1u << 28; }),
       report("011", atReadLine), 11},
      {"general failure while opening",
       failing("text\r\n", [](F& f) { f.openCritical = pc::CriticalError{0x0C}; }),
       report("162", atOpen), 162},
  };
  for (const FailureCase& c : cases) {
    pc::sim::SimMachine m;
    m.dos.files["BBS_AD.TXT"] = c.file;
    EXPECT_EQ(m.run(adview::run), c.exitCode) << c.name;
    // Nothing is shown after a failure and there is no prompt.
    EXPECT_EQ(m.display.screenText(), c.report) << c.name;
    // The whole file is loaded before the first line is shown, so a loading error leaves no pause
    // behind.
    EXPECT_EQ(m.clock.waits(), 0) << c.name;
    for (pc::CriticalAction a : m.dos.criticalAnswers) {
      EXPECT_EQ(a, pc::CriticalAction::Fail) << c.name;
    }
    // The loop above passes on an empty list, so the count is checked too: one critical error must
    // be asked about exactly once.
    EXPECT_EQ(m.dos.criticalAnswers.size(), (c.file.readCritical || c.file.openCritical) ? 1u : 0u)
        << c.name;
  }
}

// Two runs separate the two kinds of output. A failure goes to standard output and leaves the
// screen empty; a normal run still draws on the screen and writes nothing to standard output.
TEST(ViewerFailure, RedirectedOutputGetsTheReportAndOnlyTheReport) {
  pc::sim::SimMachine failed;
  failed.dos.standardOutputRedirected = true;
  EXPECT_EQ(failed.run(adview::run), 2);
  EXPECT_EQ(failed.dos.standardOutput, report("002", atOpen) + "\r\n");
  EXPECT_EQ(failed.display.screenText(), "");

  pc::sim::SimMachine shown;
  shown.dos.standardOutputRedirected = true;
  shown.dos.files["BBS_AD.TXT"].bytes = "on screen\r\n";
  shown.keyboard.type("\r");
  EXPECT_EQ(shown.run(adview::run), 0);
  EXPECT_EQ(shown.dos.standardOutput, "");
  EXPECT_EQ(shown.display.screenText(), "on screen\nPress [ENTER]");
}

// Pauses last 200 ms, so 250 ms falls in the second (200 to 400) and 550 ms in the third (400 to
// 600). The break does not cut the output at once: it acts at the next line end, which is that of
// line three in the first case and that of the prompt in the second. This is why the pauses
// counted are 2 and 3.
TEST(ViewerBreak, DuringTheDisplayStopsAfterTheNextLineEnd) {
  struct Case {
    std::chrono::nanoseconds when;
    const char* screen;
    int waits;
  };
  const Case cases[] = {
      {250ms, "one\ntwo\nthree\n^C", 2},                 // in the second pause: after line three
      {550ms, "one\ntwo\nthree\nPress [ENTER]\n^C", 3},  // in the last pause: after the prompt
  };
  for (const Case& c : cases) {
    pc::sim::SimMachine m;
    m.dos.files["BBS_AD.TXT"].bytes = "one\r\ntwo\r\nthree\r\n";
    m.keyboard.pressAt(c.when, ctrlBreak);
    // Arrives within the same pause as the break, so it is waiting in the buffer when the break
    // takes effect.
    m.keyboard.pressAt(c.when + 10ms, pc::keys::character('x'));
    EXPECT_EQ(m.run(adview::run), 255);
    EXPECT_EQ(m.display.screenText(), c.screen);
    EXPECT_EQ(m.clock.waits(), c.waits);
    EXPECT_EQ(m.keyboard.buffered(), 0u);  // keystrokes discarded
    EXPECT_EQ(m.dos.standardOutput, "");
  }
}

TEST(ViewerBreak, AtThePromptFollowsTheTypedText) {
  pc::sim::SimMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = "ad\r\n";
  m.keyboard.type("typed");
  m.keyboard.queue(ctrlBreak);
  m.keyboard.type("\r");
  EXPECT_EQ(m.run(adview::run), 255);
  // At the prompt the break does not wait for a line end: ^C follows the typed text on row 3, and
  // the cursor then goes to row 4.
  EXPECT_EQ(m.display.screenText(), "ad\nPress [ENTER]\ntyped^C");
  EXPECT_EQ(m.display.cursor(), (pc::Position{4, 1}));
  EXPECT_EQ(m.keyboard.buffered(), 0u);
  EXPECT_EQ(m.keyboard.scriptLeft(), 1u);  // the Enter after the break was never read
}

// No file is set up, so the open would fail with 002, and redirected output would show that
// report. The break pressed during the clearing must win: exit code 255, ^C on the screen and
// nothing on standard output.
TEST(ViewerBreak, WhileLoadingWinsOverAFailureReport) {
  adview::test::HookedMachine m;
  m.dos.standardOutputRedirected = true;
  m.display.onFill = [&] { m.keyboard.press(ctrlBreak); };
  EXPECT_EQ(m.run(adview::run), 255);
  EXPECT_EQ(m.display.screenText(), "^C");
  EXPECT_EQ(m.dos.standardOutput, "");
  EXPECT_EQ(m.dos.exitCode, 255);
}

TEST(ViewerFailure, OnlyAFileLongerThanTheBoundFails) {
  std::string bound(adview::AdFile::maxFileBytes, 'x');
  // Overwrites four bytes with four, so the length stays exactly maxFileBytes. The rest is one
  // long line without an end, of which 255 bytes are kept.
  bound.replace(0, 4, "AD\r\n");
  for (bool longer : {false, true}) {
    pc::sim::SimMachine m;
    m.dos.files["BBS_AD.TXT"].bytes = bound + (longer ? "x" : "");
    m.keyboard.type("\r");
    // The bound itself is allowed; a single byte more gives error 11. The Enter typed above is
    // needed just by the run that reaches the prompt.
    EXPECT_EQ(m.run(adview::run), longer ? 11 : 0) << longer;
  }
}

// Left alone, such a file ends in error 011. The break is pending by the time the bound is
// reached, so ^C takes the place of the report.
TEST(ViewerBreak, WhileAFileThatNeverEndsIsReadWinsOverItsFailure) {
  adview::test::HookedMachine m;
  m.dos.files["BBS_AD.TXT"].zeroTail = 1u << 28;
  // Typed while the file is opened; nothing reads the keyboard until the end.
  m.dos.onOpen = [&] { m.keyboard.arrive(ctrlBreak); };
  EXPECT_EQ(m.run(adview::run), 255);
  EXPECT_EQ(m.display.screenText(), "^C");
}

TEST(ViewerBreak, WhileLoadingTakesEffectAtTheFirstLineEnd) {
  adview::test::HookedMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = "first\r\nsecond\r\n";
  m.display.onFill = [&] { m.keyboard.press(ctrlBreak); };
  EXPECT_EQ(m.run(adview::run), 255);
  EXPECT_EQ(m.display.screenText(), "first\n^C");
  // The break is found at the line end of "first", before the pause that would follow it.
  EXPECT_EQ(m.clock.waits(), 0);
}

// Unlike Ctrl-Break, this path prints no ^C and does not wait for a polling point. The hook runs
// before the simulated open does its work, so the program ends with no file open.
TEST(ViewerBreak, CtrlCNoticedByTheSystemEndsAtOnce) {
  adview::test::HookedMachine m;
  m.dos.files["BBS_AD.TXT"].bytes = "never shown\r\n";
  m.dos.onOpen = [&] {
    // Exchanging is how the test gets at the handler. It is put back before the call, so that the
    // program's own handler is in place while it runs, as in a real interrupt.
    pc::CtrlCHandler* installed = m.dos.exchangeCtrlCHandler(nullptr);
    m.dos.exchangeCtrlCHandler(installed);
    // In a lambda ASSERT leaves just the lambda; it is there to prevent the call through a null
    // pointer.
    ASSERT_NE(installed, nullptr);
    installed->onCtrlC();
  };
  EXPECT_EQ(m.run(adview::run), 255);
  EXPECT_EQ(m.display.screenText(), "");
  EXPECT_EQ(m.dos.standardOutput, "");
  EXPECT_EQ(m.dos.openFiles, 0);
}

// Stand-ins for handlers a resident program had installed before the viewer ran.
struct PriorHandlers : pc::BreakHandler, pc::CtrlCHandler, pc::CriticalErrorHandler {
  void onBreak() override {}
  void onCtrlC() override {}
  pc::CriticalAction onCriticalError(const pc::CriticalError&) override {
    return pc::CriticalAction::Abort;
  }
};

// Runs each way out twice. The first pass installs foreign handlers and checks that the same
// pointers are back at the end. The second starts from the system's handlers and checks the order
// of events in the log.
TEST(ViewerEnd, EveryWayOutPutsBackTheHandlersItFound) {
  struct Case {
    const char* name;
    void (*script)(pc::sim::SimMachine&);
    int exitCode;
  };
  const Case cases[] = {
      {"Enter", [](pc::sim::SimMachine& m) { m.keyboard.type("\r"); }, 0},
      {"failure", [](pc::sim::SimMachine& m) { m.dos.files.clear(); }, 2},
      {"break", [](pc::sim::SimMachine& m) { m.keyboard.queue(ctrlBreak); }, 255},
      {"critical error",
       [](pc::sim::SimMachine& m) {
         // Code 2 becomes exit code 152, as in the failure cases above.
         m.dos.files["BBS_AD.TXT"].openCritical = pc::CriticalError{2};
       },
       152},
  };
  for (const Case& c : cases) {
    pc::sim::SimMachine m;
    PriorHandlers prior;
    m.keyboard.exchangeBreakHandler(&prior);
    m.dos.exchangeCtrlCHandler(&prior);
    m.dos.exchangeCriticalHandler(&prior);
    m.dos.files["BBS_AD.TXT"].bytes = "ad\r\n";
    // Must come after the file is set up, because the scripts of two cases remove or change that
    // file.
    c.script(m);
    EXPECT_EQ(m.run(adview::run), c.exitCode) << c.name;
    // The exchange returns the handler in place and removes it, so the machine holds no pointer to
    // prior when prior is destroyed.
    EXPECT_EQ(m.keyboard.exchangeBreakHandler(nullptr), &prior) << c.name;
    EXPECT_EQ(m.dos.exchangeCtrlCHandler(nullptr), &prior) << c.name;
    EXPECT_EQ(m.dos.exchangeCriticalHandler(nullptr), &prior) << c.name;
  }
  // With the system's own handlers in place: taken over before the file is opened,
  // back before the program terminates.
  for (const Case& c : cases) {
    pc::sim::SimMachine m;
    m.dos.files["BBS_AD.TXT"].bytes = "ad\r\n";
    c.script(m);
    EXPECT_EQ(m.run(adview::run), c.exitCode) << c.name;
    const pc::sim::EventLog& log = m.log;
    const int open = log.find("dos.open BBS_AD.TXT");
    const int terminate = log.find("dos.terminate " + std::to_string(c.exitCode));
    EXPECT_LT(log.find("dos.ctrlc program"), open) << c.name;
    EXPECT_LT(log.find("dos.critical program"), open) << c.name;
    // Searching from the open skips earlier entries. A missing entry gives -1, which fails this
    // check.
    EXPECT_GT(log.find("dos.ctrlc system", open), open) << c.name;
    EXPECT_LT(log.find("dos.ctrlc system", open), terminate) << c.name;
    EXPECT_GT(log.find("dos.critical system", open), open) << c.name;
    EXPECT_LT(log.find("dos.critical system", open), terminate) << c.name;
    // No break handler was installed before this run, so none may be left after it.
    EXPECT_EQ(m.keyboard.exchangeBreakHandler(nullptr), nullptr) << c.name;
  }
}

}  // namespace
