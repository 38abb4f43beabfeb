// What keeps a run from wiping the wrong disk or claiming a backup that did not
// happen: the abort dialogue inside the clear confirmation, the floppy drive the
// drive map always has, and the list of failed commands at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "WizardSession.h"
#include "harness/TerminalKeys.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;

// The sandbox's options with KVDOS_DRIVES replaced by map.
::e2e::SessionOptions withDrives(const BackupSandbox& sandbox, const std::string& map) {
  ::e2e::SessionOptions o = sandbox.options();
  for (std::string& e : o.environment) {
    if (e.rfind("KVDOS_DRIVES=", 0) == 0) e = "KVDOS_DRIVES=" + map;
  }
  return o;
}

std::string programs() {
  return fs::path(::e2e::binaryPath("command")).parent_path().string();
}

// Answers the questions without clearing and confirms the three disks; returns once
// the run has written its last text.
void backUpWithoutClearing(PtySession& s, const std::string& directoryCommand) {
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "N", directoryCommand));
  ASSERT_TRUE(s.waitForText(23, "Press SPACEBAR to begin"));
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    ASSERT_TRUE(waitForCount(s, "Place an EMPTY 1.44MB disk.  Press Y when ready.", disk));
    s.send("y");
  }
}

// Waits for the failure list and the end with status 1; the final screen and the
// row of the list's heading (0 when it is not on the screen).
std::pair<::e2e::Screen, int> failureListAtTheEnd(PtySession& s) {
  EXPECT_TRUE(s.waitForScreenContains(kNotBackedUp, std::chrono::seconds(60)));
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());
  ::e2e::Screen screen = s.screen();
  int heading = screen.rows();
  while (heading > 0 && row(screen, heading) != kNotBackedUp) --heading;
  return {screen, heading};
}

TEST(DataSafetyE2E, NInTheAbortDialogueDuringTheClearConfirmationAsksAgain) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y"));
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 1));
  s.send("Y");
  s.send(::e2e::key::f1);
  s.send("\r");
  ASSERT_TRUE(s.waitForText(1, kAbortQuestion));
  s.send("N\r");
  // Asked again below the dialogue, without the disk label.
  ASSERT_TRUE(s.waitForText(2, "Press Y when ready?"));
  EXPECT_EQ(row(s.screen(), 3), "");
  // Had the disk been cleared, the interpreter's own question would take these keys.
  s.send(::e2e::key::f1);
  s.send("\r");
  ASSERT_TRUE(s.waitFor(
      [](const ::e2e::Screen& screen) {
        return row(screen, 1) == kAbortQuestion && row(screen, 2).empty();
      },
      PtySession::kDefaultTimeout, "the dialogue again"));
  s.send("Y\r");
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_EQ(sandbox.box.read("a/OLD.TXT"), "old floppy file");
}

TEST(DataSafetyE2E, WithOnlyBMappedTheAnswerAClearsB) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(withDrives(sandbox, "B=" + sandbox.floppy().string() + ";C=" +
                                       sandbox.box.path("c").string() + ";D=" + programs()));
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y"));
  for (int disk = 1; disk <= 3; ++disk) {
    ASSERT_TRUE(waitForCount(s, "Press Y when ready?", disk));
    s.send("Y\r");
    ASSERT_TRUE(waitForCount(s, kDeleteQuestion, disk));
    s.send("Y\r");
  }
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  EXPECT_TRUE(fs::is_empty(sandbox.floppy()));
  EXPECT_TRUE(fs::exists(sandbox.installation() / "KV.CFG"));
  s.signal(SIGTERM);
  ASSERT_TRUE(s.exitsWith(ExitStatus::killedBy(SIGTERM)));
}

TEST(DataSafetyE2E, RefusesToStartWithoutAFloppyOrOnAMissingDirectory) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  const std::string rest = ";C=" + sandbox.box.path("c").string() + ";D=" + programs();
  const std::string gone = sandbox.box.path("gone").string();
  const struct {
    std::string map;
    std::string line;
  } cases[] = {
      {rest.substr(1),
       "KVBACK10: no floppy drive: run kvdos --floppy DIR KVBACK10 (or map A: in KVDOS_DRIVES)"},
      {"A=" + gone + rest, "KVBACK10: KVDOS_DRIVES: drive A: " + gone + " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    PtySession s(withDrives(sandbox, c.map));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
    EXPECT_TRUE(s.terminalRestored());
    const ::e2e::Screen screen = s.screen();
    // A line longer than the screen is wide goes on in the next row.
    const int rows = static_cast<int>(c.line.size() + 79) / 80;
    std::string shown;
    for (int r = 1; r <= rows; ++r) shown += row(screen, r);
    EXPECT_EQ(shown, c.line) << screen.dump();
    for (int r = rows + 1; r <= screen.rows(); ++r) EXPECT_EQ(row(screen, r), "") << r;
  }
  EXPECT_EQ(sandbox.box.read("a/OLD.TXT"), "old floppy file");
}

// The clearing pass deletes every file on the floppy: a floppy drive that is, holds
// or lies inside the installation's drive is refused before anything is asked.
TEST(DataSafetyE2E, RefusesAFloppyDriveThatOverlapsAnotherDrive) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  const std::string c = sandbox.box.path("c").string();
  const std::string kv = sandbox.installation().string();
  const std::string box = fs::canonical(sandbox.box.root()).string();
  fs::create_directory_symlink(c, sandbox.box.path("link-to-c"));
  const std::string rest = ";C=" + c + ";D=" + programs();
  const struct {
    std::string map;
    std::string problem;
  } cases[] = {
      {"A=" + c + rest, "drive A: (" + c + ") is the same folder as drive C: (" + c + ")"},
      {"A=" + sandbox.box.path("link-to-c").string() + rest,
       "drive A: (" + c + ") is the same folder as drive C: (" + c + ")"},
      {"A=" + kv + rest, "drive A: (" + kv + ") lies inside drive C: (" + c + ")"},
      {"B=" + box + rest, "drive B: (" + box + ") holds drive C: (" + c + ")"},
  };
  for (const auto& overlap : cases) {
    SCOPED_TRACE(overlap.map);
    PtySession s(withDrives(sandbox, overlap.map));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
    EXPECT_TRUE(s.terminalRestored());
    // The line wraps at the 80th column, where a trailing blank is not kept.
    const auto unwrapped = [](std::string text) {
      std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });
      return text;
    };
    EXPECT_EQ(unwrapped(s.screen().text()),
              unwrapped("KVBACK10: KVDOS_DRIVES: " + overlap.problem +
                        "; a floppy drive must be a disk of its own, since the backup clears it"));
  }
  EXPECT_EQ(sandbox.filesOf("MAIN"), BackupSandbox().filesOf("MAIN"));
  EXPECT_TRUE(fs::exists(sandbox.installation() / "KV.CFG"));
}

TEST(DataSafetyE2E, AMistypedDirectoryCommandEndsWithTheFailedCommands) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(backUpWithoutClearing(s, "CD\\NOKV"));
  const auto [screen, heading] = failureListAtTheEnd(s);
  ASSERT_GT(heading, 0) << screen.dump();
  EXPECT_EQ(screen.foregroundMap(heading).substr(0, 3), "CCC");
  EXPECT_EQ(row(screen, heading + 1), "  CD\\NOKV (exit status 1)");
  // Nothing to pack where the failed directory command left the run.
  EXPECT_EQ(row(screen, heading + 2), "  PKZIP MAIN.ZIP (exit status 1)");
  EXPECT_EQ(occurrences(screen, "Kelvarin is now backed up"), 0);
  EXPECT_EQ(occurrences(screen, "  CD\\NOKV (exit status 1)"), 1);  // once, though it ran 10 times
}

TEST(DataSafetyE2E, AnArchiveTooBigForTheDiskStaysAndIsListed) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  std::mt19937 random(11);
  std::string noise(1600 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  sandbox.box.write("c/KV/MSGS/NOISE.BIN", noise);
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(backUpWithoutClearing(s, "CD\\KV"));
  const auto [screen, heading] = failureListAtTheEnd(s);
  ASSERT_GT(heading, 0) << screen.dump();
  EXPECT_EQ(row(screen, heading + 1), "  MOVE MSGS.ZIP A: (exit status 1)");
  EXPECT_EQ(row(screen, heading + 2), "");
  const fs::path archive = sandbox.installation() / "MSGS" / "MSGS.ZIP";
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_GT(fs::file_size(archive), noise.size());
  const std::string test = "unzip -tq '" + archive.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(test.c_str()), 0);
  EXPECT_FALSE(fs::exists(sandbox.floppy() / "MSGS.ZIP"));
  EXPECT_TRUE(fs::exists(sandbox.floppy() / "MISC.ZIP"));
}

}  // namespace
}  // namespace backup::e2e
