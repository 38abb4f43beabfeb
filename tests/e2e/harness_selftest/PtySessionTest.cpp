// The harness over real processes: small shell scripts in a pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/TerminalKeys.h"

namespace {

using e2e::ExitStatus;
using e2e::PtySession;
using e2e::SessionOptions;

SessionOptions shell(std::string script) {
  return {.argv = {"/bin/sh", "-c", std::move(script)}};
}

TEST(PtySession, ColoursThroughARealTerminal) {
  // Sixteen letters, one in each colour: the normal set with 30-37, the bright one
  // with 90-97, then a blinking one and a reset one.
  PtySession s(
      shell("for c in 0 1 2 3 4 5 6 7; do printf '\\033[3%sm%s' $c $c; done;"
            "for c in 0 1 2 3 4 5 6 7; do printf '\\033[9%sm%s' $c $c; done;"
            "printf '\\033[5;44mB\\033[0mN\\n'"));
  ASSERT_TRUE(s.waitForText(1, "0123456701234567BN"));
  const e2e::Screen screen = s.screen();
  // The map is in PC numbers, so ANSI 1 (red) shows as 4 and ANSI 4 (blue) as 1. Column 17 keeps
  // the bright white F left by code 97, because 5;44 changes just blink and background; column 18
  // follows the reset and column 19 is blank, so both are dots.
  EXPECT_EQ(screen.foregroundMap(1).substr(0, 19), "042615378CAE9DBFF..");
  EXPECT_TRUE(screen.blink(1, 17));
  EXPECT_EQ(screen.background(1, 17), 1);
  EXPECT_FALSE(screen.blink(1, 18));
  EXPECT_EQ(screen.background(1, 18), e2e::kDefaultColour);
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));
}

TEST(PtySession, CursorMovesAndHides) {
  PtySession s(shell("printf '\\033[5;10HX\\033[?25l'; exit 0"));
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  const e2e::Screen screen = s.screen();
  EXPECT_EQ(screen.character(5, 10), U'X');
  EXPECT_EQ(screen.cursor().row, 5);
  EXPECT_EQ(screen.cursor().col, 11);
  EXPECT_FALSE(screen.cursor().visible);
}

TEST(PtySession, AnswersTheProgramsCursorQuery) {
  // The script asks where the cursor is and prints the answer it read, with ESC
  // shown as E.
  PtySession s(
      shell("old=$(stty -g); stty raw -echo; printf '\\033[7;3H\\033[6n';"
            "a=$(dd bs=1 count=6 2>/dev/null); stty \"$old\";"
            "printf '\\033[1;1Hgot %s.' \"$(printf %s \"$a\" | tr '\\033' E)\""));
  // The reply ESC [7;3R is six bytes, the count dd reads. Raw mode passes them on without waiting
  // for a newline and -echo keeps them off the screen; the script puts the saved settings back
  // before it ends, or terminalRestored would fail.
  ASSERT_TRUE(s.waitForTextAt(1, 1, "got E[7;3R."));
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

// The script asks for the cursor twice and reads what comes for a short while after
// each, then once more, without asking, for a longer while; it prints the three
// reads with ESC shown as E.
constexpr const char* kTwoQueries =
    "old=$(stty -g); stty raw -echo min 0 time 3; printf '\\033[7;3H\\033[6n';"
    "a=$(dd bs=64 count=1 2>/dev/null); printf '\\033[6n'; b=$(dd bs=64 count=1 2>/dev/null);"
    "stty min 0 time 15; c=$(dd bs=64 count=1 2>/dev/null); stty \"$old\";"
    "printf '\\033[1;1Hgot %s|%s|%s.' \"$(printf %s \"$a\" | tr '\\033' E)\""
    " \"$(printf %s \"$b\" | tr '\\033' E)\" \"$(printf %s \"$c\" | tr '\\033' E)\"";

// A read under min 0 gives up after 0.3 s in the first two reads and 1.5 s in the third. With a
// first delay of 600 ms the first read comes back empty, the second gets the prompt answer to the
// second query, and the late answer falls into the third. Changing firstDelay or those times can
// move an answer into another field.
TEST(PtySession, AnswersCursorQueriesAsTheTerminalItPlaysWould) {
  const struct {
    const char* what;
    e2e::CursorReportAnswers answers;
    const char* read;
  } terminals[] = {
      {"never answers", {.answered = false}, "got ||."},
      {"lies, then adds a reply",
       {.lie = "\x1b[99;99R", .afterFirst = "\x1b[?1;2c"},
       "got E[99;99RE[?1;2c|E[99;99R|."},
      // The first answer comes after the second.
      {"answers late once", {.firstDelay = std::chrono::milliseconds(600)}, "got |E[7;3R|E[7;3R."},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.what);
    SessionOptions options = shell(kTwoQueries);
    options.cursorReports = t.answers;
    PtySession s(options);
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
    EXPECT_EQ(s.screen().rowText(1).substr(0, std::string(t.read).size()), t.read);
    // Two are expected for the terminal that stays silent as well, so unanswered requests count
    // too.
    EXPECT_EQ(s.cursorReportsGiven(), 2);
  }
}

TEST(PtySession, SignalsAndTypesAtTheMomentATextShows) {
  PtySession s(
      shell("trap 'kill $!; echo caught; exit 7' INT; printf 'name? '; read n; echo \"hello $n\";"
            "echo armed; sleep 10 & wait $!"));
  // The returned lambda keeps its own copy of text, since the condition is tested after shows has
  // returned.
  auto shows = [](std::string text) {
    return [text](const e2e::Screen& screen) { return screen.contains(text); };
  };
  s.sendWhen(shows("name?"), "Pat\r");
  // The script waits for a background sleep because a trapped signal interrupts wait at once,
  // whereas a foreground sleep would hold the trap back until it ended. The trap kills that sleep
  // so that it does not keep the terminal open.
  s.signalWhen(shows("armed"), SIGINT);
  // This text does not appear, so the trigger stays pending, SIGTERM is not sent and allFired is
  // false at the end.
  s.signalWhen(shows("never shown"), SIGTERM);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(7)));
  EXPECT_TRUE(s.screen().contains("hello Pat")) << s.screen().dump();
  EXPECT_TRUE(s.screen().contains("caught")) << s.screen().dump();
  EXPECT_FALSE(s.allFired());
}

TEST(PtySession, ReportsExitCodesAndSignals) {
  {
    PtySession s(shell("exit 3"));
    EXPECT_EQ(s.waitExit(), ExitStatus::exited(3));
  }
  {
    PtySession s(shell("kill -QUIT $$"));
    EXPECT_EQ(s.waitExit(), ExitStatus::killedBy(SIGQUIT));
  }
  {
    // exec puts sleep in the shell's own process, so the signal reaches sleep itself and its death
    // is the status reported.
    PtySession s(shell("printf ready; exec sleep 1000"));
    ASSERT_TRUE(s.waitForText(1, "ready"));
    // A default ExitStatus stands for a program that has not ended.
    EXPECT_EQ(s.status(), ExitStatus{});
    EXPECT_TRUE(s.signal(SIGTERM));
    EXPECT_EQ(s.waitExit(), ExitStatus::killedBy(SIGTERM));
    EXPECT_FALSE(s.signal(SIGTERM));
  }
}

TEST(PtySession, StartsFromAShellLikeTerminalOfTheGivenSize) {
  PtySession s(shell("stty size"));
  EXPECT_EQ(s.settingsAtStart(), e2e::TerminalSettings::shellDefault());
  EXPECT_TRUE(s.settingsAtStart().canonical());
  EXPECT_TRUE(s.settingsAtStart().echoes());
  EXPECT_EQ(s.waitExit(), ExitStatus::exited(0));
  EXPECT_EQ(s.screen().find(1, "25 80"), 1) << s.screen().dump();
  EXPECT_TRUE(s.terminalRestored());

  PtySession wide({.argv = {"/bin/sh", "-c", "stty size"}, .rows = 30, .cols = 100});
  EXPECT_EQ(wide.waitExit(), ExitStatus::exited(0));
  EXPECT_EQ(wide.screen().rows(), 30);
  EXPECT_EQ(wide.screen().cols(), 100);
  EXPECT_EQ(wide.screen().find(1, "30 100"), 1) << wide.screen().dump();
}

TEST(PtySession, TerminalLeftInRawModeIsNoticed) {
  PtySession s(shell("stty raw -echo"));
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  const testing::AssertionResult restored = s.terminalRestored();
  EXPECT_FALSE(restored);
  EXPECT_NE(std::string(restored.message()).find("cleared"), std::string::npos)
      << restored.message();
  EXPECT_NE(std::string(restored.message()).find("ICANON"), std::string::npos)
      << restored.message();
  ASSERT_TRUE(s.settingsAtExit());
  EXPECT_FALSE(s.settingsAtExit()->canonical());
  EXPECT_FALSE(s.settingsAtExit()->echoes());
}

TEST(PtySession, TerminalPutBackIsNoticed) {
  PtySession s(shell("old=$(stty -g); stty raw -echo; stty \"$old\""));
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_EQ(*s.settingsAtExit(), s.settingsAtStart());
}

TEST(PtySession, KeysArriveAsTheTerminalSendsThem) {
  // Raw mode: the script reads the three bytes of F1 and prints them in hex.
  PtySession s(
      shell("old=$(stty -g); stty raw -echo; k=$(dd bs=1 count=3 2>/dev/null | od -An -tx1);"
            "stty \"$old\"; printf 'key:%s\\n' \"$k\""));
  // F1 has to wait for raw mode: in cooked mode its bytes would be echoed and held back until a
  // line end. od puts a blank before each byte, hence the one after the colon in the expected
  // text.
  ASSERT_TRUE(s.waitForRawMode());
  EXPECT_TRUE(s.send(e2e::key::f1));
  EXPECT_TRUE(s.waitForText(1, "key: 1b 4f 50"));
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));

  // Cooked mode: a typed line is echoed and read on Enter.
  PtySession line(shell("read x; echo \"got [$x]\""));
  // Typing needs no wait here, as the terminal queues input until read asks for it. Enter sends
  // CR, which cooked input turns into the NL that ends the line, so the echo is on row 1 and the
  // answer on row 2.
  EXPECT_TRUE(line.send("abc"));
  EXPECT_TRUE(line.send(e2e::key::enter));
  EXPECT_TRUE(line.waitForText(2, "got [abc]"));
  EXPECT_EQ(line.screen().find(1, "abc"), 1);
  EXPECT_TRUE(line.exitsWith(ExitStatus::exited(0)));
}

TEST(PtySession, EnvironmentAndWorkingDirectory) {
  ::setenv("KV_HARNESS_INHERITED", "yes", 1);
  e2e::Sandbox box;
  box.makeDirectory("KV");
  SessionOptions options = shell(
      "printf '%s|%s|%s|%s|%s' \"$TERM\" \"$FOO\" \"${HOME-none}\" \"$KV_HARNESS_INHERITED\" "
      "\"$(pwd)\"");
  options.environment = {"FOO=bar"};
  options.unsetEnvironment = {"HOME"};
  options.workingDirectory = box.path("KV");
  PtySession s(options);
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  // find looks within one row, and the text before the path takes 28 of its 80 columns, so the
  // sandbox path has to fit in the other 52.
  EXPECT_EQ(s.screen().find(1, "xterm-256color|bar|none|yes|" + box.path("KV").string()), 1)
      << s.screen().dump();

  // The variable set above is still in this process's environment; "unset" shows that
  // wholeEnvironment replaces the inherited entries, and "vt100" that its TERM wins over the
  // default.
  PtySession whole(
      {.argv = {"/bin/sh", "-c", "printf '%s|%s' \"$TERM\" \"${KV_HARNESS_INHERITED-unset}\""},
       .wholeEnvironment = std::vector<std::string>{"TERM=vt100"}});
  ASSERT_EQ(whole.waitExit(), ExitStatus::exited(0));
  EXPECT_EQ(whole.screen().find(1, "vt100|unset"), 1) << whole.screen().dump();
}

TEST(PtySession, RedirectedHandlesLeaveTheControllingTerminal) {
  e2e::Sandbox box;
  box.write("in.txt", "first line\n");
  SessionOptions options = shell(
      "read x; echo \"stdout [$x]\"; echo \"tty [$x]\" > /dev/tty; [ -t 0 ] || echo no-tty-in");
  options.standardInput = box.path("in.txt");
  options.standardOutput = box.path("out.txt");
  PtySession s(options);
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  // Lines in the file end in a bare NL, since they do not pass through the terminal, which would
  // write CR NL.
  EXPECT_EQ(box.read("out.txt"), "stdout [first line]\nno-tty-in\n");
  EXPECT_EQ(s.screen().find(1, "tty [first line]"), 1) << s.screen().dump();
  EXPECT_FALSE(s.screen().contains("stdout"));
}

TEST(PtySession, AllOutputReachesTheScreenBeforeTheExitIsReported) {
  PtySession s(shell("i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done"));
  ASSERT_EQ(s.waitExit(), ExitStatus::exited(0));
  const e2e::Screen screen = s.screen();
  EXPECT_EQ(screen.find(24, "line 1999"), 1) << screen.dump();
  ASSERT_EQ(screen.scrollback().size(), 1976u);
  EXPECT_EQ(screen.scrollback().front(), "line 0");
  EXPECT_NE(s.rawOutput().find("line 1999\r\n"), std::string::npos);
}

TEST(PtySession, FailedWaitShowsTheScreen) {
  PtySession s(shell("printf 'some text'; exec sleep 1000"));
  ASSERT_TRUE(s.waitForText(1, "some text"));
  const testing::AssertionResult result =
      s.waitForScreenContains("never shown", std::chrono::milliseconds(200));
  EXPECT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("timed out after 200 ms"), std::string::npos) << message;
  EXPECT_NE(message.find("still running"), std::string::npos) << message;
  EXPECT_NE(message.find("  1|some text"), std::string::npos) << message;
}

TEST(PtySession, WaitEndsOnceTheTerminalCloses) {
  PtySession s(shell("printf 'bye'; exit 4"));
  // No short timeout is passed: the closed terminal itself ends the wait, and the message tells
  // this from a timeout.
  const testing::AssertionResult result = s.waitForScreenContains("never shown");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("terminal was closed"), std::string::npos)
      << result.message();
  EXPECT_EQ(s.waitExit(), ExitStatus::exited(4));
}

TEST(PtySession, ProgramThatCannotStartIsAnError) {
  EXPECT_THROW(PtySession({.argv = {"/nonexistent/program"}}), std::system_error);
  EXPECT_THROW(PtySession({.argv = {"no-such-program-anywhere"}}), std::system_error);
  EXPECT_THROW(PtySession({.argv = {"/bin/sh"}, .workingDirectory = "/nonexistent/dir"}),
               std::system_error);
  EXPECT_THROW(PtySession({.argv = {"/bin/sh"}, .standardInput = "/nonexistent/file"}),
               std::system_error);
}

// Reads the first three fields of the Linux stat line, such as "123 (sleep) S". Without a process
// there is no file, so the read fails and counts as gone; state Z is a dead process not yet
// reaped. Fields are split at blanks, so the command name must not contain one.
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, name, state;
  return !(stat >> pidField >> name >> state) || state == "Z";
}

TEST(PtySession, EndingTheSessionEndsWhatItStarted) {
  pid_t background = 0;
  {
    // The background sleep keeps the terminal open after the shell has ended.
    // It ignores the hangup the shell's end sends to the terminal's process group,
    // and says so before the shell is let go on with Enter.
    PtySession s(shell("sh -c 'trap \"\" HUP; echo \"bg $$\"; exec sleep 1000' & read x; exit 0"));
    ASSERT_TRUE(s.waitForText(1, "bg "));
    // The pid printed by the inner shell stays the same across exec, so it is that of sleep; stoi
    // stops at the blanks that fill the row.
    background = std::stoi(s.screen().rowText(1).substr(3));
    EXPECT_TRUE(s.send(e2e::key::enter));
    EXPECT_EQ(s.waitExit(), ExitStatus::exited(0));
    // waitExit returns while the sleep still runs, so it is the destructor of s, at the closing
    // brace, that has to end it.
    EXPECT_FALSE(processGone(background));
  }
  const auto deadline = std::chrono::steady_clock::now() + PtySession::kDefaultTimeout;
  while (!processGone(background) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(processGone(background));
}

TEST(Sandbox, HoldsFilesAndIsRemoved) {
  std::filesystem::path root;
  {
    e2e::Sandbox box;
    root = box.root();
    // The length is given because a plain literal would be cut at the NUL byte.
    box.write("KV/DATA/USERS.DAT", std::string("a\0b", 3));
    box.makeDirectory("KV/LOGS");
    EXPECT_EQ(box.read("KV/DATA/USERS.DAT"), std::string("a\0b", 3));
    EXPECT_EQ(box.list("KV"), (std::vector<std::string>{"DATA", "LOGS"}));
    EXPECT_TRUE(box.exists("KV/LOGS"));
    EXPECT_FALSE(box.read("KV/MISSING"));
    EXPECT_FALSE(box.read("KV"));
    EXPECT_THROW(box.path("../outside"), std::invalid_argument);
    EXPECT_THROW(box.path("/etc/passwd"), std::invalid_argument);
    // Without write and search permission on the directory an ordinary user cannot remove
    // USERS.DAT from it, so the destructor has to cope with that for root to be gone below.
    std::filesystem::permissions(box.path("KV/DATA"), std::filesystem::perms::owner_read);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
