#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "dosfs/DriveError.h"
#include "dosfs/Drives.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

TEST(DrivesTest, ReadsTheMap) {
  const Drives drives = Drives::parse(" a=/srv/floppy-a/ ; B=/srv/floppy-b;C=/srv/dos;");
  EXPECT_EQ(drives.letters(), (std::vector<char>{'A', 'B', 'C'}));
  EXPECT_EQ(drives.root('A'), "/srv/floppy-a");
  EXPECT_EQ(drives.hostPath('C', {"KV", "DATA"}), "/srv/dos/KV/DATA");
  EXPECT_FALSE(drives.has('D'));
}

TEST(DrivesTest, WithoutMapHasOneDriveAtTheHostRoot) {
  const kvtest::ScopedVariable map("KVDOS_DRIVES", std::nullopt);
  const Drives drives = Drives::fromEnvironment();
  EXPECT_EQ(drives.letters(), std::vector<char>{'C'});
  EXPECT_EQ(drives.hostPath('C', {"usr", "bin", "x"}), "/usr/bin/x");
}

TEST(DrivesTest, RejectsMalformedMaps) {
  for (const char* map : {"", ";", "C", "CD=/x", "1=/x", "C=relative", "C=", "C=/a;c=/b"}) {
    SCOPED_TRACE(map);
    EXPECT_THROW(Drives::parse(map), DriveError);
  }
}

TEST(DrivesTest, LocatesHostPathsByTheLongestRoot) {
  const Drives drives = Drives::parse("C=/;D=/srv/dos;E=/srv/dos/kv");
  EXPECT_EQ(drives.locate("/srv/dos/kv/DATA")->drive, 'E');
  EXPECT_EQ(drives.locate("/srv/dos/kv/DATA")->names, std::vector<pc::Bytes>{"DATA"});
  EXPECT_EQ(drives.locate("/srv/dos")->drive, 'D');
  EXPECT_TRUE(drives.locate("/srv/dos")->names.empty());
  EXPECT_EQ(drives.locate("/srv/dosx/a")->drive, 'C');
  EXPECT_EQ(drives.locate("/srv/dosx/a")->names, (std::vector<pc::Bytes>{"srv", "dosx", "a"}));
  EXPECT_FALSE(Drives::parse("D=/srv/dos").locate("/home").has_value());
  EXPECT_FALSE(drives.locate("/srv/dos/back\\slash").has_value());
}

TEST(DrivesTest, FloppiesHoldAtMostTheirCapacity) {
  const kvtest::TempTree tree;
  const Drives drives = Drives::parse("A=" + tree.directory("a") + ";C=" + tree.directory("c"));
  tree.file("a/OLD.ZIP", std::string(1000, 'x'));
  tree.file("a/SUB/DEEP.DAT", std::string(24, 'y'));
  EXPECT_EQ(drives.capacity('A'), floppyCapacity);
  EXPECT_FALSE(drives.capacity('C').has_value());
  EXPECT_EQ(drives.usedBytes('A'), 1024u);
  EXPECT_TRUE(drives.fits('A', floppyCapacity - 1024, 0));
  EXPECT_FALSE(drives.fits('A', floppyCapacity - 1023, 0));
  EXPECT_TRUE(drives.fits('A', floppyCapacity - 24, 1000));  // OLD.ZIP replaced
  EXPECT_TRUE(drives.fits('C', floppyCapacity * 10, 0));
  // A link holds no bytes of the floppy; a temporary of a move that died holds none
  // either, one that a live move writes (and locks) does.
  std::filesystem::create_symlink(tree.path("a/OLD.ZIP"), tree.path("a/LINK.ZIP"));
  const std::string stale = tree.file("a/.kvmove-dead01", std::string(500, 't'));
  EXPECT_EQ(drives.usedBytes('A'), 1024u);
  const int live = ::open(stale.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  EXPECT_EQ(drives.usedBytes('A'), 1524u);
  ::close(live);
}

}  // namespace
}  // namespace dosfs
