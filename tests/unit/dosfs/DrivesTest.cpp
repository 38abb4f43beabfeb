/*
 * Checks how the text of a drive map becomes a set of lettered drives, and what that set then
 * answers. Drives::parse judges the text alone, so the tests with /srv paths need no such folders;
 * drivesFromEnvironment reads KVDOS_DRIVES and looks at the folders too. Lookups go both ways,
 * from a letter and names to a host path and back. The space test counts real files in a temporary
 * tree against the floppy capacity.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "dosfs/DriveError.h"
#include "dosfs/DriveSpace.h"
#include "dosfs/Drives.h"
#include "dosfs/DrivesFromEnvironment.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

TEST(DrivesTest, ReadsTheMap) {
  // Blanks around an entry, a lower-case letter, a slash at the end of a path and a semicolon
  // after the last entry are accepted: a=/srv/floppy-a/ becomes drive A with the root
  // /srv/floppy-a.
  const Drives drives = Drives::parse(" a=/srv/floppy-a/ ; B=/srv/floppy-b;C=/srv/dos;");
  EXPECT_EQ(drives.letters(), (std::vector<char>{'A', 'B', 'C'}));
  EXPECT_EQ(drives.root('A'), "/srv/floppy-a");
  EXPECT_EQ(drives.hostPath('C', {"KV", "DATA"}), "/srv/dos/KV/DATA");
  EXPECT_FALSE(drives.has('D'));
}

TEST(DrivesTest, WithoutMapHasOneDriveAtTheHostRoot) {
  const kvtest::ScopedVariable map("KVDOS_DRIVES", std::nullopt);
  const Drives drives = drivesFromEnvironment();
  EXPECT_EQ(drives.letters(), std::vector<char>{'C'});
  EXPECT_EQ(drives.hostPath('C', {"usr", "bin", "x"}), "/usr/bin/x");
}

TEST(DrivesTest, RejectsMalformedMaps) {
  // A semicolon may end a map but not be the whole of it. Letters are compared without regard to
  // case, so C=/a;c=/b names one drive twice.
  for (const char* map : {"", ";", "C", "CD=/x", "1=/x", "C=relative", "C=", "C=/a;c=/b"}) {
    SCOPED_TRACE(map);
    EXPECT_THROW(Drives::parse(map), DriveError);
  }
}

// As on a PC with one floppy drive: the letter that is not mapped is the same drive.
TEST(DrivesTest, OneMappedFloppyLetterStandsForBoth) {
  const Drives onlyA = Drives::parse("A=/srv/floppy;C=/srv/dos");
  EXPECT_EQ(onlyA.letters(), (std::vector<char>{'A', 'B', 'C'}));
  EXPECT_EQ(onlyA.root('B'), "/srv/floppy");
  EXPECT_EQ(onlyA.physical('B'), 'A');
  EXPECT_EQ(onlyA.capacity('B'), floppyCapacity);
  EXPECT_EQ(onlyA.locate("/srv/floppy/X")->drive, 'A');
  const Drives onlyB = Drives::parse("B=/srv/floppy;C=/srv/dos");
  EXPECT_EQ(onlyB.root('A'), "/srv/floppy");
  EXPECT_EQ(onlyB.physical('A'), 'B');
  EXPECT_EQ(onlyB.locate("/srv/floppy/X")->drive, 'B');
  const Drives both = Drives::parse("A=/srv/a;B=/srv/b");
  EXPECT_EQ(both.physical('B'), 'B');
  EXPECT_EQ(both.physical('A'), 'A');
  const Drives none = Drives::parse("C=/srv/dos");
  EXPECT_FALSE(none.has('A'));
  EXPECT_FALSE(none.has('B'));
}

// Every program refuses a missing folder, and a floppy drive that overlaps another.
TEST(DrivesTest, AProgramStartsOnlyOnMappedDirectoriesThatExist) {
  const kvtest::TempTree tree;
  tree.file("c/FILE", "x");
  const struct {
    std::string map;
    std::string error;  // empty: accepted
  } cases[] = {
      {"A=" + tree.directory("a") + ";C=" + tree.directory("c"), ""},
      {"A=" + tree.path("gone") + ";C=" + tree.directory("c"),
       "KVDOS_DRIVES: drive A: " + tree.path("gone") + " does not exist"},
      {"C=" + tree.path("c/FILE"),
       "KVDOS_DRIVES: drive C: " + tree.path("c/FILE") + " is not a directory"},
      {"A=" + tree.path("c") + ";C=" + tree.path("c"),
       "KVDOS_DRIVES: drive A: (" + tree.path("c") + ") is the same folder as drive C: (" +
           tree.path("c") +
           "); a floppy drive must be a disk of its own, since the backup clears it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const kvtest::ScopedVariable map("KVDOS_DRIVES", c.map);
    if (c.error.empty()) {
      EXPECT_NO_THROW(drivesFromEnvironment());
      continue;
    }
    try {
      drivesFromEnvironment();
      ADD_FAILURE() << "accepted";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.what(), c.error);
    }
  }
}

TEST(DrivesTest, LocatesHostPathsByTheLongestRoot) {
  const Drives drives = Drives::parse("C=/;D=/srv/dos;E=/srv/dos/kv");
  EXPECT_EQ(drives.locate("/srv/dos/kv/DATA")->drive, 'E');
  EXPECT_EQ(drives.locate("/srv/dos/kv/DATA")->names, std::vector<pc::Bytes>{"DATA"});
  EXPECT_EQ(drives.locate("/srv/dos")->drive, 'D');
  EXPECT_TRUE(drives.locate("/srv/dos")->names.empty());
  // /srv/dosx begins with the characters of /srv/dos but is another folder, so D: does not match
  // and C: at / takes the path.
  EXPECT_EQ(drives.locate("/srv/dosx/a")->drive, 'C');
  EXPECT_EQ(drives.locate("/srv/dosx/a")->names, (std::vector<pc::Bytes>{"srv", "dosx", "a"}));
  EXPECT_FALSE(Drives::parse("D=/srv/dos").locate("/home").has_value());
  // A backslash separates names in a DOS path, so a host name that contains one has no DOS form
  // and gives no result, although C: covers the whole tree.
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
  // 1000 + 24 bytes are used, so capacity - 1024 fills the disk exactly and one byte more is
  // refused. The second argument is the size of the file being replaced: 1024 - 1000 + (capacity -
  // 24) is again exactly the capacity.
  EXPECT_TRUE(DriveSpace(drives, 'A').fits(floppyCapacity - 1024, 0));
  EXPECT_FALSE(DriveSpace(drives, 'A').fits(floppyCapacity - 1023, 0));
  EXPECT_TRUE(DriveSpace(drives, 'A').fits(floppyCapacity - 24, 1000));  // OLD.ZIP replaced
  EXPECT_TRUE(DriveSpace(drives, 'C').fits(floppyCapacity * 10, 0));
  // A link holds no bytes of the floppy; a temporary of a move that died holds none
  // either, one that a live move writes (and locks) does.
  std::filesystem::create_symlink(tree.path("a/OLD.ZIP"), tree.path("a/LINK.ZIP"));
  const std::string stale = tree.file("a/.kvmove-dead01", std::string(500, 't'));
  EXPECT_EQ(drives.usedBytes('A'), 1024u);
  // flock belongs to the open file, not to the process, so a lock held here conflicts with one
  // tried through a separate open in the same process. While it is held the 500 bytes count: 1024
  // + 500 = 1524.
  const int live = ::open(stale.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  EXPECT_EQ(drives.usedBytes('A'), 1524u);
  ::close(live);
}

}  // namespace
}  // namespace dosfs
