/*
 * Runs the wizard program by itself in a pseudo-terminal session, types keys or sends signals, and
 * compares the emulated screen, the exit status and the terminal settings with what they should
 * be. The tests take their start options from one helper and change only what they need, such as
 * the size, the standard streams or the command. Keys and waits alternate: a test waits for text,
 * a cursor position or raw mode before it goes on, so that input meets the wizard in a known
 * state. Screen rows and columns count from 1.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "WizardSession.h"
#include "harness/TerminalKeys.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace key = ::e2e::key;

// No interpreter: the wizard alone, with an empty floppy drive and an empty C:.
::e2e::SessionOptions wizardAlone() {
  // Static, so both folders are made once and outlive the sessions that get their paths; all tests
  // in the process share them.
  static const ::e2e::Sandbox floppy;
  static const ::e2e::Sandbox disk;
  ::e2e::SessionOptions o;
  o.argv = {::e2e::binaryPath("KVBACK10")};
  o.environment = {"KVDOS_DRIVES=A=" + floppy.root().string() + ";C=" + disk.root().string()};
  return o;
}

bool programBuilt() {
  return std::filesystem::exists(::e2e::binaryPath("KVBACK10"));
}

TEST(WizardE2E, OpeningScreenQuestionsAndRedoFromStart) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  PtySession s(wizardAlone());
  ASSERT_TRUE(s.waitForText(11, "?"));
  ::e2e::Screen screen = s.screen();
  // The title fills 25 columns but 26 bytes: the sharp s takes two bytes in UTF-8, and substr
  // counts bytes.
  EXPECT_EQ(row(screen, 1).substr(0, 25 + 1), "KV Backup v1.0 \u00DFeta      ");
  for (int c = 1; c <= 25; ++c) EXPECT_EQ(screen.foreground(1, c), 9) << c;
  EXPECT_EQ(row(screen, 1).substr(row(screen, 1).find("F1")), "F1 = ABORT");
  EXPECT_EQ(screen.find(1, "F1 = ABORT"), 70);
  // One colour per column from 70 to 79: "F1" and its blank in 1, the equals sign in 15, and the
  // blank with "ABORT" in 4.
  const int legend[] = {1, 1, 1, 15, 4, 4, 4, 4, 4, 4};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(screen.foreground(1, 70 + i), legend[i]) << 70 + i;
  EXPECT_EQ(row(screen, 5), "Please have 3 empty disks ready with each lableled as:");
  EXPECT_EQ(screen.foreground(5, 1), 14);
  EXPECT_EQ(row(screen, 6), "DISK 1, Kelvarin Backup [MAIN]");
  EXPECT_EQ(row(screen, 7), "DISK 2, Kelvarin Backup [DATA, LOGS, MENU, MISC]");
  EXPECT_EQ(row(screen, 8), "DISK 3, Kelvarin Backup [MSGS]");
  EXPECT_EQ(screen.foreground(8, 1), 7);
  EXPECT_EQ(row(screen, 10), kDirectoryQuestion);
  EXPECT_EQ(screen.foreground(10, 1), 15);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.background(1, c), 0) << c;
  EXPECT_FALSE(screen.blink(1, 1));

  s.send("CD\\KV");
  ASSERT_TRUE(s.waitForText(11, "? CD\\KV"));
  s.send(key::enter);
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion));
  // The comma makes this answer unacceptable, so the question is put again: row 13 stays blank,
  // row 14 has the message and row 15 the question. The lower-case "a" after it is accepted.
  s.send("A,B");
  s.send(key::enter);
  ASSERT_TRUE(s.waitForText(14, "Redo from start"));
  EXPECT_EQ(row(s.screen(), 13), "");
  ASSERT_TRUE(s.waitForText(15, std::string(kDriveQuestion) + "?"));
  s.send("a");
  s.send(key::enter);
  ASSERT_TRUE(s.waitForText(16, kClearQuestion));

  // Ctrl-C in a line input: the break report and the prompt; a key ends it.
  s.send("abc");
  ASSERT_TRUE(s.waitForText(16, "? abc"));
  s.send(key::ctrlC);
  ASSERT_TRUE(s.waitForText(17, "Hit any key to return to system"));
  // The break report is appended to the unfinished answer on its own row, and the prompt takes the
  // next one.
  EXPECT_EQ(row(s.screen(), 16), std::string(kClearQuestion) + "? abc*Break*");
  s.send("k");
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST(WizardE2E, CtrlCAtTheDriveQuestion) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  PtySession s(wizardAlone());
  ASSERT_TRUE(s.waitForText(11, "?"));
  s.send("CD\\KV\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion));
  s.send("abc");
  ASSERT_TRUE(s.waitForText(12, "? abc"));
  s.send(key::ctrlC);
  ASSERT_TRUE(s.waitForText(13, "Hit any key to return to system"));
  EXPECT_EQ(row(s.screen(), 12), std::string(kDriveQuestion) + "? abc*Break*");
  s.send(" ");
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST(WizardE2E, TerminalHandedBackAfterSignals) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    // A new session for each signal, since each one ends its wizard.
    PtySession s(wizardAlone());
    ASSERT_TRUE(s.waitForText(11, "?"));
    // The signal must find the terminal already in raw mode; otherwise finding the settings
    // restored afterwards would prove nothing.
    ASSERT_TRUE(s.waitForRawMode());
    s.signal(sig);
    // The wizard must die of the signal itself, as its parent sees it, and not turn it into an
    // ordinary exit.
    ASSERT_TRUE(s.exitsWith(ExitStatus::killedBy(sig))) << sig;
    EXPECT_TRUE(s.terminalRestored()) << sig;
  }
}

TEST(WizardE2E, RedirectedOutputGetsTheReportAndNoPrompt) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  ::e2e::Sandbox box;
  ::e2e::SessionOptions o = wizardAlone();
  o.standardOutput = box.path("out.txt");
  PtySession s(o);
  // No question reaches the screen here, so raw mode is the sign that the wizard is ready for
  // keys.
  ASSERT_TRUE(s.waitForRawMode());
  // The questions go to the file; the screen shows only the echo of the answers.
  s.send("CD\\KV\r");
  ASSERT_TRUE(s.waitForText(10, "CD\\KV"));
  s.send("abc");
  ASSERT_TRUE(s.waitForText(11, "abc"));
  s.send(key::ctrlC);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
  // A missing file becomes an empty string, which fails the two searches for text below instead of
  // throwing.
  std::string out = box.read("out.txt").value_or("");
  EXPECT_NE(out.find(std::string(kDirectoryQuestion) + "\r\n? CD\\KV\r\n"), std::string::npos)
      << out;
  // The finished first answer is in the file, but the unfinished "abc" is not: the break report
  // comes straight after the question mark.
  EXPECT_NE(out.find(std::string(kDriveQuestion) + "? *Break*"), std::string::npos) << out;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
}

TEST(WizardE2E, InputEndingBeforeTheDriveAnswerIsInputPastEndOfFile) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  ::e2e::Sandbox box;
  ::e2e::SessionOptions o = wizardAlone();
  // The first answer is a complete line; the second stops after "ab" with no line end, so the
  // input runs out inside the drive question.
  o.standardInput = box.write("in.txt", "CD\\KV\r\nab");
  PtySession s(o);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(2)));  // a failure report
  ::e2e::Screen screen = s.screen();
  EXPECT_EQ(row(screen, 11), "? CD\\KV");
  EXPECT_EQ(row(screen, 12), std::string(kDriveQuestion) + "? ab");
  // A result of 0 from rfind with start 0 means the row begins with this text; the address after
  // it is left open.
  EXPECT_EQ(row(screen, 13).rfind("Input past end of file in module KVBACK10 at address ", 0), 0u)
      << screen.dump();
  EXPECT_EQ(screen.text().find("Hit any key"), std::string::npos);
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
}  // namespace backup::e2e

namespace backup::e2e {
namespace {

TEST(WizardE2E, F1OpensTheAbortDialogue) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  ::e2e::PtySession s(wizardAlone());
  ASSERT_TRUE(s.waitForText(11, "?"));
  s.send("CD");
  s.send(::e2e::key::shiftF1);  // taken by the wizard: not typed, no bell
  s.send("\\KV");
  ASSERT_TRUE(s.waitForText(11, "? CD\\KV"));
  EXPECT_EQ(s.screen().bells, 0);
  // The abort dialogue waits for the end of the line being typed: the key was pressed after "CD",
  // yet the question appears only after Enter.
  s.send(::e2e::key::enter);
  const std::string question = kAbortQuestion;
  ASSERT_TRUE(s.waitForText(1, question));
  EXPECT_EQ(row(s.screen(), 2), "");
  s.send("n\r");
  // The directory answer stands; the next question follows below the dialogue.
  ASSERT_TRUE(s.waitForText(2, kDriveQuestion));
  s.send(::e2e::key::f1);
  s.send("b\r");
  // The dialogue again, on a cleared screen.
  ASSERT_TRUE(s.waitFor([&](const ::e2e::Screen& screen) {
    // Row 1 may still hold the question from the first dialogue, with the drive question on row 2.
    // Only the empty row 2 shows that the screen was cleared and the dialogue opened again.
    return row(screen, 1) == question && row(screen, 2).empty();
  }));
  s.send("Y\r");
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
  EXPECT_EQ(row(s.screen(), 1), question + " Y");
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
}  // namespace backup::e2e

namespace backup::e2e {
namespace {

TEST(WizardE2E, F1SplitAcrossReadsIsOneKey) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  ::e2e::PtySession s(wizardAlone());
  ASSERT_TRUE(s.waitForText(11, "?"));
  // As over a slow link: F1's ESC and the rest arrive apart.
  s.send("ab");
  // F1 is sent as ESC, O, P. The 40 ms gap must not make the wizard take the ESC for a key of its
  // own.
  s.send(::e2e::key::escape);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  s.send("OP");
  s.send("cd");
  ASSERT_TRUE(s.waitForText(11, "? abcd"));
  EXPECT_EQ(row(s.screen(), 11), "? abcd") << "no Esc wiped the answer, no O or P typed";
  s.send(::e2e::key::enter);
  ASSERT_TRUE(s.waitForText(1, kAbortQuestion));
  s.send("Y\r");
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
}

TEST(WizardE2E, RefusesATerminalBelow80By24) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  // Each size misses by one in one direction only, so the columns and the rows are checked
  // separately.
  for (auto [rows, cols] : {std::pair{24, 79}, std::pair{23, 80}}) {
    ::e2e::SessionOptions o = wizardAlone();
    o.rows = rows;
    o.cols = cols;
    ::e2e::PtySession s(o);
    ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(1)));
    const std::string expected = "KVBACK10: the terminal has " + std::to_string(cols) +
                                 " columns and " + std::to_string(rows) +
                                 " rows; it needs at least 80 columns and 24 rows\r\n";
    EXPECT_EQ(s.rawOutput(), expected) << "one line, and nothing sent to the terminal";
    EXPECT_TRUE(s.terminalRestored());
  }
}

// The first child of pid, once it has one; -1 when none comes.
pid_t childOf(pid_t pid) {
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  // Up to 500 tries 20 ms apart, about ten seconds in all. The file is opened anew each time
  // because the list changes, and an empty list makes the read fail.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(children);
    pid_t child = -1;
    if (in >> child) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST(WizardE2E, StopHandsTheTerminalBackAndContinueRedrawsTheScreen) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no bash for job control";
  // A shell with job control runs the wizard as its foreground job; when the job
  // stops, the shell writes on the terminal and waits for a line before fg.
  ::e2e::SessionOptions o = wizardAlone();
  // With -c, bash takes the argument after the command string as $0, so the wizard's path needs no
  // quoting inside the script. The read keeps the shell from running fg until the test sends a
  // line.
  o.argv = {"/bin/bash", "-c", "set -m; \"$0\"; echo \"[1]+ Stopped\"; read -r line; fg",
            o.argv[0]};
  ::e2e::PtySession s(o);
  ASSERT_TRUE(s.waitForText(11, "?"));
  s.send("CD");
  // "? CD" fills columns 1 to 4, which leaves the cursor at column 5.
  ASSERT_TRUE(s.waitForCursor(11, 5));
  const ::e2e::Screen before = s.screen();
  // The session's own process is the shell, so the wizard has to be looked up as its child for the
  // stop to reach it alone.
  const pid_t wizard = childOf(s.pid());
  ASSERT_GT(wizard, 0);

  ASSERT_EQ(kill(wizard, SIGTSTP), 0);
  ASSERT_TRUE(s.waitForScreenContains("[1]+ Stopped"));
  EXPECT_EQ(s.settingsNow(), s.settingsAtStart()) << "the shell has the sysop's settings";
  EXPECT_TRUE(s.screen().cursor().visible);

  s.send("\r");  // the shell brings the job back
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(s.waitFor(
      [&](const ::e2e::Screen& now) {
        if (now.text() != before.text()) return false;
        // Equal text says nothing about colours, so both colour maps are compared row by row.
        for (int r = 1; r <= now.rows(); ++r) {
          if (now.foregroundMap(r) != before.foregroundMap(r) ||
              now.backgroundMap(r) != before.backgroundMap(r)) {
            return false;
          }
        }
        return now.cursor().row == 11 && now.cursor().col == 5 && now.cursor().visible;
      },
      ::e2e::PtySession::kDefaultTimeout, "the screen as it was, cursor included"));
  s.send("\\KV\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion)) << "the keys still arrive";
  s.send(::e2e::key::ctrlC);
  ASSERT_TRUE(s.waitForScreenContains("Hit any key to return to system"));
  s.send("k");
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST(WizardE2E, StopTheSystemDropsTakesTheTerminalBackAtOnce) {
  if (!programBuilt()) GTEST_SKIP() << "KVBACK10 is not built";
  // Started as a session of its own, the wizard is an orphaned process group: the
  // system drops the stop, so no SIGCONT ever comes.
  ::e2e::PtySession s(wizardAlone());
  ASSERT_TRUE(s.waitForText(11, "?"));
  s.send("CD");
  ASSERT_TRUE(s.waitForCursor(11, 5));
  const std::string before = s.screen().text();
  // The search below starts at this offset, so that only output sent after the stop signal can
  // match.
  const std::size_t sent = s.rawOutput().size();
  s.signal(SIGTSTP);
  // Handed back with the cursor on the bottom row of the 25, in xterm-256color's own
  // cursor address.
  ASSERT_TRUE(s.waitFor(
      [&](const ::e2e::Screen&) {
        return s.rawOutput().find("\x1b[25;1H", sent) != std::string::npos;
      },
      ::e2e::PtySession::kDefaultTimeout, "the terminal handed back"));
  // Raw mode was already on before the signal, so this wait means something only once the terminal
  // has been seen handed back.
  ASSERT_TRUE(s.waitForRawMode());
  ASSERT_TRUE(s.waitFor(
      [&](const ::e2e::Screen& now) {
        return now.text() == before && now.cursor().row == 11 && now.cursor().col == 5;
      },
      ::e2e::PtySession::kDefaultTimeout, "the screen redrawn"));
  s.send("\\KV\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion));
}

}  // namespace
}  // namespace backup::e2e
