// A whole backup onto three real FAT12 file systems: 1.44 MB disk images mounted
// through FUSE, swapped at each disk prompt, then checked as another machine would
// read them: fsck, the FAT tools' own listing and copy, unzip.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FuseFloppy.h"
#include "HostTools.h"
#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/Paths.h"

namespace backup::e2e {
namespace {

namespace fs = std::filesystem;

// The names in an image's root directory, as the FAT tools read them, sorted.
std::vector<std::string> imageRoot(const fs::path& image) {
  // With -b each entry comes on a line of its own, as a path under the image's root.
  const kvtest::ProcessResult listing = runTool("mdir", {"-b", "-i", image.string(), "::"});
  EXPECT_EQ(listing.status, 0) << outputOf(listing);
  std::vector<std::string> names;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    // Only lines that begin with "::/" count as entries, and dropping those three characters turns
    // "::/MAIN.ZIP" into "MAIN.ZIP".
    if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
  }
  // A FAT directory lists names in the order of its slots, so they are sorted before the caller
  // compares them one by one.
  std::sort(names.begin(), names.end());
  return names;
}

// Why FAT images cannot be made, mounted and checked here (the programs, a tool or
// FUSE missing), or empty when they can.
std::string whyNoImages() {
  if (!programsBuilt()) return "the programs are not built";
  for (const char* tool : {"mkfs.vfat", "fsck.vfat", "mdir", "mcopy", "unzip"}) {
    if (hostTool(tool).empty()) return std::string(tool) + " is not installed";
  }
  if (const std::string why = fuseFloppyUnavailable(); !why.empty()) {
    return "no FUSE mount of a FAT image here: " + why;
  }
  return "";
}

TEST(FloppyImageE2E, AWholeBackupOntoThreeFat12ImagesMountedThroughFuse) {
  if (const std::string why = whyNoImages(); !why.empty()) GTEST_SKIP() << why;
  ::e2e::Sandbox box;
  const FileTree installed = layOutInstallation(box);
  auto image = [&](int n) { return box.path("disk" + std::to_string(n) + ".img"); };
  const fs::path old = box.write("OLD.TXT", "old disk");
  for (int n = 1; n <= 3; ++n) {
    const kvtest::ProcessResult made = runTool("mkfs.vfat", {"-C", image(n).string(), "1440"});
    ASSERT_EQ(made.status, 0) << outputOf(made);
    const kvtest::ProcessResult copied =
        runTool("mcopy", {"-i", image(n).string(), old.string(), "::OLD.TXT"});
    ASSERT_EQ(copied.status, 0) << outputOf(copied);
  }

  // Declared after the sandbox: unmounted before the sandbox is removed.
  FuseFloppy drive(box.makeDirectory("floppy"));
  if (testing::AssertionResult first = drive.mount(image(1)); !first) {
    GTEST_SKIP() << "FUSE mounts are not possible here: " << first.message();
  }
  int inDrive = 1;
  auto insert = [&](int n) {
    if (n == inDrive) return;
    ASSERT_TRUE(drive.mount(image(n))) << "disk " << n;
    inDrive = n;
  };
  {
    ::e2e::PtySession s(wizardOptions(box, box.path("floppy")));
    ASSERT_NO_FATAL_FAILURE(runWholeBackup(s, insert));
  }
  ASSERT_TRUE(drive.unmount());

  const fs::path copies = box.makeDirectory("copies");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("disk " + std::to_string(n));
    const kvtest::ProcessResult fsck = runTool("fsck.vfat", {"-n", image(n).string()});
    EXPECT_EQ(fsck.status, 0) << outputOf(fsck);
    ASSERT_EQ(imageRoot(image(n)), archivesOnDisk(n));
    for (const std::string& name : archivesOnDisk(n)) {
      const fs::path copy = copies / name;
      const kvtest::ProcessResult copied =
          runTool("mcopy", {"-n", "-i", image(n).string(), "::" + name, copy.string()});
      ASSERT_EQ(copied.status, 0) << name << ": " << outputOf(copied);
      const kvtest::ProcessResult tested = runTool("unzip", {"-t", "-q", copy.string()});
      EXPECT_EQ(tested.status, 0) << name << ": " << outputOf(tested);
    }
  }
  const fs::path restored = box.makeDirectory("restored");
  restoreInto(restored, [&](const ArchiveOnDisk& a) { return copies / a.name; });
  EXPECT_EQ(treeDifferences(installed, readTree(restored)), "");
  EXPECT_EQ(treeDifferences(installed, readTree(box.path("c"))), "") << "the installation";
}

// The archiver writing onto the FAT disk itself, as PKZIP A:\NAME.ZIP does: FAT
// keeps no permission bits, and its refusal of the archive's mode is no failure.
TEST(FloppyImageE2E, TheArchiverPacksAndUpdatesAnArchiveOnAFat12ImageMountedThroughFuse) {
  if (const std::string why = whyNoImages(); !why.empty()) GTEST_SKIP() << why;
  ::e2e::Sandbox box;
  const fs::path image = box.path("disk.img");
  const kvtest::ProcessResult made = runTool("mkfs.vfat", {"-C", image.string(), "1440"});
  ASSERT_EQ(made.status, 0) << outputOf(made);
  const fs::path c = box.makeDirectory("c");
  box.write("c/USERS.DAT", std::string(300000, 'u'));
  box.write("c/CONFIG.SYS", "FILES=30\r\n");
  FuseFloppy drive(box.makeDirectory("floppy"));
  if (testing::AssertionResult mounted = drive.mount(image); !mounted) {
    GTEST_SKIP() << "FUSE mounts are not possible here: " << mounted.message();
  }
  kvtest::ProcessOptions options;
  options.directory = c.string();
  options.environment = {{"KVDOS_DRIVES", "A=" + box.path("floppy").string() + ";C=" + c.string()},
                         {"KVDOS_STATE", std::nullopt}};
  const std::string pkzip = ::e2e::binaryPath("pkzip");
  const kvtest::ProcessResult packed = kvtest::runProcess(pkzip, {"A:\\BBS.ZIP"}, options);
  EXPECT_EQ(packed.status, 0) << outputOf(packed);
  box.write("c/NEW.TXT", "a file more\r\n");
  const kvtest::ProcessResult updated = kvtest::runProcess(pkzip, {"A:\\BBS.ZIP"}, options);
  EXPECT_EQ(updated.status, 0) << outputOf(updated);
  EXPECT_NE(updated.out.find("3 entries in all"), std::string::npos) << updated.out;
  ASSERT_TRUE(drive.unmount());

  const kvtest::ProcessResult fsck = runTool("fsck.vfat", {"-n", image.string()});
  EXPECT_EQ(fsck.status, 0) << outputOf(fsck);
  const fs::path copy = box.path("BBS.ZIP");
  const kvtest::ProcessResult copied =
      runTool("mcopy", {"-n", "-i", image.string(), "::BBS.ZIP", copy.string()});
  ASSERT_EQ(copied.status, 0) << outputOf(copied);
  const kvtest::ProcessResult tested = runTool("unzip", {"-t", "-q", copy.string()});
  EXPECT_EQ(tested.status, 0) << outputOf(tested);
}

}  // namespace
}  // namespace backup::e2e
