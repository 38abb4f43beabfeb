// A floppy given to the launcher as a mount point and taken out during the run: a
// real tmpfs mounted at the folder and unmounted at a disk prompt, before Y. The
// clearing pass and the move find the drive not ready: nothing is deleted or written
// in the bare folder beneath, the archive stays on C: and the run ends with the list
// of failed commands. Mounting needs root; elsewhere the test is skipped.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../backup/WizardSession.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "tests/support/ScopedMount.h"

namespace {

namespace fs = std::filesystem;
using backup::e2e::waitForCount;
using e2e::ExitStatus;
using e2e::PtySession;

constexpr std::size_t diskBytes = 4 * 1024 * 1024;

TEST(FloppyMountE2E, AFloppyTakenOutBeforeYIsNotReadyAndNothingIsBackedUpBeneathIt) {
  if (!backup::e2e::programsBuilt() || !fs::exists(e2e::binaryPath("kvdos"))) {
    GTEST_SKIP() << "the programs are not built";
  }
  backup::e2e::BackupSandbox sandbox;
  const fs::path floppy = sandbox.floppy();
  fs::remove(floppy / "OLD.TXT");
  sandbox.box.write("a/BARE.TXT", "in the folder beneath the mount point");
  // Declared after the sandbox: unmounted before it is removed.
  std::optional<kvtest::ScopedMount> disk = kvtest::ScopedMount::tmpfs(floppy, diskBytes);
  if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->why();
  auto insertDisk = [&] {
    disk.reset();
    disk.emplace(kvtest::ScopedMount::tmpfs(floppy, diskBytes));
    ASSERT_TRUE(disk->mounted()) << disk->why();
  };

  PtySession s({.argv = {e2e::binaryPath("kvdos"), "--floppy", floppy.string(), "KVBACK10"},
                .environment = {"LC_ALL=C.UTF-8"},
                .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE", "COMSPEC"},
                .workingDirectory = sandbox.box.path("c")});
  ASSERT_NO_FATAL_FAILURE(backup::e2e::answerTheQuestions(s, "Y"));
  // Disk 1 of the clearing pass: taken out before Y.
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 1));
  disk.reset();
  s.send("Y\r");
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 2));
  {
    const ::e2e::Screen cleared = s.screen();
    EXPECT_EQ(backup::e2e::occurrences(cleared, "Delete every file in"), 0);       // not even asked
    EXPECT_EQ(backup::e2e::occurrences(cleared, "Not ready reading drive A"), 1);  // A:
    // DEL *.* is not run after its drive switch failed.
    EXPECT_EQ(backup::e2e::occurrences(cleared, "Not ready writing drive A"), 0);
  }
  // Disks 2 and 3 are put in and cleared.
  for (int n = 2; n <= 3; ++n) {
    if (n == 3) {
      ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 3));
    }
    ASSERT_NO_FATAL_FAILURE(insertDisk());
    s.send("Y\r");
    ASSERT_TRUE(waitForCount(s, backup::e2e::kDeleteQuestion, n - 1));
    s.send("Y\r");
  }
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  s.send(" ");
  const char* prompt = "Place an EMPTY 1.44MB disk.  Press Y when ready.";
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(waitForCount(s, prompt, n, std::chrono::seconds(60)));
    if (n == 3) disk.reset();  // taken out before Y
    s.send("y");
  }

  ASSERT_TRUE(s.waitForScreenContains(backup::e2e::kNotBackedUp, std::chrono::seconds(60)));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());
  const std::string text = backup::e2e::wholeText(s.screen());
  for (const char* line : {"Not ready writing drive A\nKelvarin is NOT fully backed up.",
                           "  A: (exit status 1)\n  DEL *.* (not run: A: failed)\n"
                           "  MOVE MSGS.ZIP A: (exit status 1)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("Moved C:\\KV\\MSGS\\MSGS.ZIP"), std::string::npos) << text;
  EXPECT_EQ(text.find("Kelvarin is now backed up"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(sandbox.installation() / "MSGS" / "MSGS.ZIP"));
  EXPECT_EQ(sandbox.box.list("a"), std::vector<std::string>{"BARE.TXT"});
}

}  // namespace
