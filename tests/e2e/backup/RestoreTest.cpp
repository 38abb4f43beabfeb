// A whole backup onto three floppy folders, then the board got back from them: every
// archive unpacked with unzip into an empty folder gives every file of the
// installation, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostTools.h"
#include "WholeBackup.h"
#include "WizardSession.h"

namespace backup::e2e {
namespace {

namespace fs = std::filesystem;

TEST(RestoreE2E, TheThreeDisksUnpackedGiveBackEveryFileOfTheInstallation) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  if (hostTool("unzip").empty()) GTEST_SKIP() << "unzip is not installed";
  ::e2e::Sandbox box;
  const FileTree installed = layOutInstallation(box);
  auto disk = [&](int n) { return box.path("disk" + std::to_string(n)); };
  for (int n = 1; n <= 3; ++n) box.write("disk" + std::to_string(n) + "/OLD.TXT", "old disk");

  // A: is whichever disk is in the drive: it goes in as the folder a, and back out
  // under its own name.
  const fs::path drive = box.path("a");
  int inDrive = 0;
  auto insert = [&](int n) {
    if (n == inDrive) return;
    if (inDrive != 0) fs::rename(drive, disk(inDrive));
    if (n != 0) fs::rename(disk(n), drive);
    inDrive = n;
  };
  insert(1);
  {
    ::e2e::PtySession s(wizardOptions(box, drive));
    ASSERT_NO_FATAL_FAILURE(runWholeBackup(s, insert));
  }
  insert(0);

  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(box.list("disk" + std::to_string(n)), archivesOnDisk(n)) << "disk " << n;
  }
  EXPECT_EQ(treeDifferences(installed, readTree(box.path("c"))), "") << "the installation";
  const fs::path restored = box.makeDirectory("restored");
  restoreInto(restored, [&](const ArchiveOnDisk& a) { return disk(a.disk) / a.name; });
  EXPECT_EQ(treeDifferences(installed, readTree(restored)), "");
}

}  // namespace
}  // namespace backup::e2e
