// A drive given as the mount point of its medium: marked in the map, and not ready
// whenever nothing is mounted there, asked afresh at each use.

#include <gtest/gtest.h>

#include <memory>

#include "dosfs/DosPathResolve.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "tests/support/FakeMounts.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

TEST(MountPointDrive, TheMapMarksMountPointsAndKeepsPlainEntries) {
  const Drives onlyA = Drives::parse(" a@ =/media/floppy;C=/srv/dos");
  EXPECT_EQ(onlyA.root('A'), "/media/floppy");
  EXPECT_TRUE(onlyA.mountPoint('A'));
  EXPECT_TRUE(onlyA.mountPoint('B'));  // the same drive under its other letter
  EXPECT_FALSE(onlyA.mountPoint('C'));
  const Drives plain = Drives::parse("A=/srv/a;B@=/media/b");
  EXPECT_FALSE(plain.mountPoint('A'));
  EXPECT_TRUE(plain.mountPoint('B'));
  for (const char* map : {"@=/x", "AB@=/x", "A@@=/x", "A @=/x", "@A=/x"}) {
    SCOPED_TRACE(map);
    EXPECT_THROW(Drives::parse(map), DriveError);
  }
  const Drives back = Drives::parse(Drives::entry('A', "/media/floppy", true) + ";" +
                                    Drives::entry('C', "/srv/dos", false));
  EXPECT_TRUE(back.mountPoint('A'));
  EXPECT_FALSE(back.mountPoint('C'));
  EXPECT_EQ(Drives::entry('C', "/srv/dos", false), "C=/srv/dos");
}

class NotMountedTest : public ::testing::Test {
 protected:
  NotMountedTest()
      : drives(Drives::parse("A@=" + tree.directory("floppy") + ";C=" + tree.directory("c"))) {
    tree.file("floppy/BARE.TXT", "left in the folder beneath");
    tree.directory("floppy/X");
    tree.file("c/KV/MAIN.ZIP", "m");
    state.current = 'A';
  }
  kvtest::TempTree tree;
  Drives drives;
  DriveState state;
  bool mounted = false;
  kvtest::FakeMounts mounts{[this](const std::string&) { return mounted; }};
};

TEST_F(NotMountedTest, EveryPathOnTheDriveIsNotReadyUntilAMediumIsMounted) {
  for (const char* path : {"", "A:", "A:\\", "BARE.TXT", "X", "A:\\X\\NEW.ZIP", "NOPE\\NOPE"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(resolveDosPath(drives, state, path, mounts).error, pc::dosError::driveNotReady);
  }
  mounted = true;
  EXPECT_TRUE(resolveDosPath(drives, state, "BARE.TXT", mounts).found());
  EXPECT_EQ(resolveDosPath(drives, state, "A:NEW.ZIP", mounts).error, pc::dosError::fileNotFound);
  EXPECT_EQ(mounts.asked.back(), tree.path("floppy"));
  // A drive that is no mount point is never asked about.
  mounted = false;
  const std::size_t asked = mounts.asked.size();
  EXPECT_TRUE(resolveDosPath(drives, state, "C:\\KV\\MAIN.ZIP", mounts).found());
  EXPECT_EQ(mounts.asked.size(), asked);
}

TEST_F(NotMountedTest, TheSessionAsksItsCheckAtEveryUse) {
  const kvtest::ScopedVariable map("KVDOS_DRIVES",
                                   "A@=" + tree.path("floppy") + ";C=" + tree.path("c"));
  const kvtest::ScopedVariable noState("KVDOS_STATE", std::nullopt);
  auto check = std::make_shared<kvtest::FakeMounts>([this](const std::string&) { return mounted; });
  DriveSession session(check);
  mounted = true;
  EXPECT_TRUE(session.ready('A'));
  EXPECT_TRUE(session.resolve("A:\\BARE.TXT").found());
  mounted = false;  // taken out
  EXPECT_FALSE(session.ready('A'));
  EXPECT_FALSE(session.ready('B'));
  EXPECT_EQ(session.resolve("A:\\BARE.TXT").error, pc::dosError::driveNotReady);
  EXPECT_TRUE(session.ready('C'));
  mounted = true;  // another disk put in
  EXPECT_TRUE(session.ready('A'));
}

// The host's own check: a folder with nothing mounted at it is not ready, the root
// of a mounted file system is.
TEST_F(NotMountedTest, TheHostCheckTellsABareFolderFromAMountedFileSystem) {
  const MountCheck host;
  EXPECT_FALSE(host.ready(drives, 'A'));
  EXPECT_EQ(resolveDosPath(drives, state, "BARE.TXT").error, pc::dosError::driveNotReady);
  const Drives root = Drives::parse("A@=/");
  EXPECT_TRUE(host.ready(root, 'A'));
}

}  // namespace
}  // namespace dosfs
