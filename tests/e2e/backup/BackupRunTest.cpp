/*
 * Drives the backup wizard through a pseudo-terminal and checks what it leaves on the screen, on
 * the floppy folder and in the installation folder. A test builds a sandbox, starts a session from
 * its options, answers the questions, and then waits for each prompt before sending the next key,
 * except where typing ahead is the point. The sandbox's single floppy folder plays all three
 * disks, so what one disk's step leaves there is still present for the next. Prompts that repeat
 * word for word are told apart by how often they have appeared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "WizardSession.h"
#include "harness/TerminalKeys.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;

// The disk number makes "Get DISK 2 Ready" unique, so one occurrence is enough, while the two
// questions read the same for each disk and must have appeared disk times. Waiting for just one
// would be met at once by disk 1's text, and the key would go out too early. A failed ASSERT
// returns from this helper only.
void answerQuestionsAndClearTheDisks(PtySession& s) {
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y"));
  for (int disk = 1; disk <= 3; ++disk) {
    ASSERT_TRUE(waitForCount(s, "Get DISK " + std::to_string(disk) + " Ready", 1));
    ASSERT_TRUE(waitForCount(s, "Press Y when ready?", disk));
    s.send("Y\r");
    ASSERT_TRUE(waitForCount(s, kDeleteQuestion, disk));
    s.send("Y\r");
  }
}

// Lists an archive's entries, and tests it, with the system's unzip.
std::vector<std::string> archiveEntries(const fs::path& archive) {
  // A damaged archive is reported here, but the listing still goes on, so the caller's comparison
  // shows which entries are there.
  std::string test = "unzip -tq '" + archive.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(test.c_str()), 0) << archive;
  std::string list = "unzip -Z1 '" + archive.string() + "' 2>/dev/null";
  std::vector<std::string> names;
  if (FILE* p = popen(list.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      std::string name(line);
      // Cuts the line end: for "MAIN.MNU\n" the last other character is at 7, so erasing starts at
      // 8. With nothing but a line end, npos + 1 wraps to 0 and the name becomes empty.
      name.erase(name.find_last_not_of("\r\n") + 1);
      names.push_back(name);
    }
    pclose(p);
  }
  // The caller compares whole vectors, so the order in which files were packed must not matter.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BackupE2E, ClearingThePassEmptiesTheFloppyAndShowsTheStartPrompt) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  answerQuestionsAndClearTheDisks(s);
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  ::e2e::Screen screen = s.screen();
  for (int r = 1; r <= 25; ++r) {
    if (r != 23) {
      EXPECT_EQ(row(screen, r), "") << r << "\n" << screen.dump();
    }
  }
  EXPECT_EQ(screen.foreground(23, 25), 12);
  EXPECT_TRUE(fs::is_empty(sandbox.floppy()));
  // The wizard is still waiting for the space bar, so the signal ends it. The status must be death
  // by that signal, not an exit code, with the terminal settings put back all the same.
  s.signal(SIGTERM);
  ASSERT_TRUE(s.exitsWith(ExitStatus::killedBy(SIGTERM)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST(BackupE2E, WholeBackupOntoTheFloppy) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  answerQuestionsAndClearTheDisks(s);
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  s.send("x\r");  // dropped
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    ASSERT_TRUE(waitForCount(s, "Get DISK " + std::to_string(disk) + " Ready", 1));
    ASSERT_TRUE(waitForCount(s, "Place an EMPTY 1.44MB disk.  Press Y when ready.", disk));
    s.send("y");
  }
  ASSERT_TRUE(s.waitForScreenContains("Kelvarin is now backed up on 3 different disks",
                                      std::chrono::seconds(60)));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());

  std::vector<std::string> onFloppy;
  for (const auto& e : fs::directory_iterator(sandbox.floppy())) {
    onFloppy.push_back(e.path().filename().string());
  }
  std::sort(onFloppy.begin(), onFloppy.end());
  // The exact list also proves that OLD.TXT went in the clearing pass.
  EXPECT_EQ(onFloppy, (std::vector<std::string>{"DATA.ZIP", "LOGS.ZIP", "MAIN.ZIP", "MENU.ZIP",
                                                "MISC.ZIP", "MSGS.ZIP"}));
  for (const char* set : {"MAIN", "DATA", "LOGS", "MENU", "MISC", "MSGS"}) {
    fs::path archive = sandbox.floppy() / (std::string(set) + ".ZIP");
    EXPECT_EQ(archiveEntries(archive), sandbox.filesOf(set)) << set;
  }
  // The archives must be moved, not copied: one still in the installation would fail here.
  for (const auto& e : fs::recursive_directory_iterator(sandbox.installation())) {
    EXPECT_NE(e.path().extension(), ".ZIP") << e.path() << " left behind";
  }
}

TEST(BackupE2E, WithoutComspecAndWithoutCommandComTheFirstCommandFails) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options(false));
  ASSERT_TRUE(s.waitForText(11, "?"));
  // Four answers go out together, so the later ones are already waiting when their questions come.
  s.send("CD\\KV\rA\rY\rY\r");
  ASSERT_NO_FATAL_FAILURE(endsWithFailureReport(s, "Illegal function call"));
  // The failure must come before anything on the floppy is deleted.
  EXPECT_TRUE(fs::exists(sandbox.floppy() / "OLD.TXT"));
}

// Polls until path exists, for up to ten seconds.
bool appears(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Looks once more, since the path may have appeared during the last sleep.
  return fs::exists(path);
}

TEST(BackupE2E, YAndEnterTypedWhileACommandRunsConfirmTheNextDisk) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  // An interpreter whose first "C:" (after disk 1 is cleared) waits until the test
  // has typed ahead, then carries the line out as usual.
  const fs::path slow = sandbox.box.makeDirectory("slow");
  // Three marker files keep the two sides in step: "started" tells the test that the command is
  // running, "go" releases it, and "done" lets later "C:" commands pass without a stop.
  const fs::path wrapper =
      sandbox.box.write("slow/interp", "#!/bin/sh\nslow='" + slow.string() + "'\n" + R"(case "$1" in
*"/C C:")
  if [ ! -e "$slow/done" ]; then
    : > "$slow/started"
    while [ ! -e "$slow/go" ]; do sleep 0.02; done
    : > "$slow/done"
  fi;;
esac
exec ')" + ::e2e::binaryPath("command") + "' \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  ::e2e::SessionOptions o = sandbox.options();
  // Drive E: is added to the existing mappings so that COMSPEC can name the script by a DOS path.
  for (std::string& e : o.environment) {
    if (e.rfind("KVDOS_DRIVES=", 0) == 0) e += ";E=" + slow.string();
    if (e.rfind("COMSPEC=", 0) == 0) e = "COMSPEC=E:\\interp";
  }
  PtySession s(o);
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y"));
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 1));
  s.send("Y\r");
  ASSERT_TRUE(waitForCount(s, kDeleteQuestion, 1));
  s.send("Y\r");

  ASSERT_TRUE(appears(slow / "started")) << s.screen().dump();
  // The command runs on a terminal of the wizard's own: the wizard's stays raw.
  EXPECT_FALSE(s.settingsNow().canonical());
  // Sent before "go" exists, so these keys arrive while the command is certainly still running.
  s.send("Y\r");
  { std::ofstream go(slow / "go"); }

  // Disk 2 is confirmed by what was typed ahead: its clearing asks its question.
  ASSERT_TRUE(waitForCount(s, kDeleteQuestion, 2));
  // One prompt each for disks 1 and 2: the early answer was taken without the question being asked
  // again.
  EXPECT_EQ(occurrences(s.screen(), "Press Y when ready?"), 2);
  s.send("Y\r");
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 3));
}

// The process's voluntary context switches so far.
long voluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matching at position 0 passes over the "nonvoluntary_ctxt_switches:" line. The label is 24
    // characters long, so the number is read from there.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

TEST(BackupE2E, WaitingForTheSpaceBarSleepsUntilAKeyComes) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "N"));
  ASSERT_TRUE(s.waitForText(23, "Press SPACEBAR to begin"));
  // Lets the wizard finish drawing and settle into its wait before the first count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = voluntarySwitches(s.pid());
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long after = voluntarySwitches(s.pid());
  // A loop polling every 20 ms would add about 250 switches in these five seconds; a blocked read
  // adds almost none, and the limit leaves room for a few stray ones.
  EXPECT_LT(after - before, 10) << "woken while nothing happened";
  // The sleeping wizard must still wake for the key and start the backup.
  s.send(" ");
  ASSERT_TRUE(s.waitForScreenContains("Backing up MAIN, please wait..."));
}

}  // namespace
}  // namespace backup::e2e
