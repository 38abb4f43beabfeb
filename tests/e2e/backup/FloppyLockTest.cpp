// One backup at a time on a floppy: a second wizard on the same floppy drive is
// refused before it touches the terminal, naming the run that holds the drive; the
// lock of a run that was killed does not keep the next one out, and a run ended by a
// fatal signal removes its lock file.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "WizardSession.h"
#include "dosfs/DriveLock.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;

TEST(FloppyLockE2E, ASecondWizardOnTheSameFloppyIsRefusedUntilTheFirstIsGone) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession first(sandbox.options());
  ASSERT_TRUE(first.waitForText(11, "?"));

  {
    PtySession second(sandbox.options());
    ASSERT_TRUE(second.exitsWith(ExitStatus::exited(1)));
    EXPECT_TRUE(second.terminalRestored());
    // One line and nothing else: no screen drawn, no mode set.
    EXPECT_EQ(second.rawOutput(),
              "KVBACK10: the floppy drive A: (" + fs::canonical(sandbox.floppy()).string() +
                  ") is in use by another backup: process " + std::to_string(first.pid()) + " (" +
                  ::e2e::binaryPath("KVBACK10") + ")\r\n");
  }
  // The same folder as B: is the same floppy.
  {
    ::e2e::SessionOptions asB = sandbox.options();
    for (std::string& e : asB.environment) {
      if (e.rfind("KVDOS_DRIVES=A=", 0) == 0) e.replace(0, 14, "KVDOS_DRIVES=B");
    }
    PtySession second(asB);
    ASSERT_TRUE(second.exitsWith(ExitStatus::exited(1)));
    EXPECT_NE(second.rawOutput().find("the floppy drive B: ("), std::string::npos)
        << second.rawOutput();
  }

  // Killed, the first run leaves its lock file behind; the next run takes it over,
  // and ended by a fatal signal it removes the file as a run's own end does.
  const fs::path lockFile = fs::path(dosfs::DriveLock::defaultDirectory()) /
                            dosfs::DriveLock::fileName(fs::canonical(sandbox.floppy()).string());
  first.signal(SIGKILL);
  ASSERT_TRUE(first.exitsWith(ExitStatus::killedBy(SIGKILL)));
  EXPECT_TRUE(fs::exists(lockFile)) << "a SIGKILL cannot remove it";
  PtySession third(sandbox.options());
  ASSERT_TRUE(third.waitForText(11, "?"));
  third.signal(SIGTERM);
  ASSERT_TRUE(third.exitsWith(ExitStatus::killedBy(SIGTERM)));
  EXPECT_EQ(sandbox.box.read("a/OLD.TXT"), "old floppy file");
  EXPECT_FALSE(fs::exists(lockFile)) << "the SIGTERM's way out removed it";
  fs::remove(lockFile);
}

}  // namespace
}  // namespace backup::e2e
