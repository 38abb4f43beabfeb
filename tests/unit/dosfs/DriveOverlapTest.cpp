#include <gtest/gtest.h>

#include <filesystem>

#include "dosfs/DriveOverlap.h"
#include "dosfs/MountTable.h"
#include "tests/support/ScopedMount.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

namespace fs = std::filesystem;
using Kind = DriveOverlap::Kind;

struct Expected {
  char floppy;
  char other;
  Kind kind;
  friend bool operator==(const Expected&, const Expected&) = default;
};

std::optional<Expected> overlapIn(const std::string& map) {
  const auto found = findFloppyOverlap(Drives::parse(map));
  if (!found) return std::nullopt;
  return Expected{found->floppy, found->other, found->kind};
}

TEST(DriveOverlapTest, AFloppyIsNoOtherDrivesFolderAndNeitherHoldsNorLiesInsideOne) {
  const kvtest::TempTree tree;
  const std::string c = tree.directory("c");
  const std::string a = tree.directory("a");
  const std::string z = tree.directory("z");
  tree.directory("c/KV");
  fs::create_directory_symlink(c, tree.path("link-to-c"));
  const struct {
    std::string map;
    std::optional<Expected> overlap;
  } cases[] = {
      {"A=" + a + ";C=" + c + ";Z=" + z, std::nullopt},
      {"A=" + c + ";C=" + c, Expected{'A', 'C', Kind::Same}},
      {"A=" + tree.path("link-to-c") + ";C=" + c, Expected{'A', 'C', Kind::Same}},
      {"A=" + a + ";C=" + tree.path("link-to-c/KV/..") + "/", std::nullopt},
      {"A=" + c + "/KV;C=" + c, Expected{'A', 'C', Kind::Inside}},
      {"A=" + tree.path("link-to-c/KV") + ";C=" + c, Expected{'A', 'C', Kind::Inside}},
      {"A=" + tree.root() + ";C=" + c, Expected{'A', 'C', Kind::Holds}},
      {"B=" + a + ";C=" + c + ";Z=" + a + "/..", Expected{'B', 'Z', Kind::Inside}},
      // Both floppy letters mapped to one folder: two drives that are one.
      {"A=" + a + ";B=" + a + ";C=" + c, Expected{'A', 'B', Kind::Same}},
      // One mapped floppy letter stands for both: no overlap with itself.
      {"B=" + a + ";C=" + c, std::nullopt},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.map);
    EXPECT_EQ(overlapIn(check.map), check.overlap);
  }
}

// A disk mounted inside the installation's folder is apart from it; a bind mount
// shows a folder of the drive under another path, and is the folder it shows.
TEST(DriveOverlapTest, MountsCountForWhatTheyAre) {
  const kvtest::TempTree tree;
  const std::string c = tree.directory("c");
  const std::string mounted = tree.directory("c/floppy");
  const std::string bound = tree.directory("bound");
  tree.directory("c/KV");
  EXPECT_FALSE(isMountPoint(mounted));
  EXPECT_TRUE(isMountPoint("/"));
  // Without the kernel's mount-root attribute, by the device: the root is a mount
  // point, a folder is not.
  for (const std::string& folder : {c, mounted}) {
    EXPECT_FALSE(isMountPoint(folder, MountTest::Device)) << folder;
  }
  EXPECT_TRUE(isMountPoint("/", MountTest::Device));
  EXPECT_EQ(overlapIn("A=" + mounted + ";C=" + c), (Expected{'A', 'C', Kind::Inside}));
  const auto disk = kvtest::ScopedMount::tmpfs(mounted, 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount here: " << disk.why();
  EXPECT_TRUE(isMountPoint(mounted));
  EXPECT_EQ(overlapIn("A=" + mounted + ";C=" + c), std::nullopt);
  EXPECT_EQ(overlapIn("A=" + tree.root() + ";C=" + mounted), (Expected{'A', 'C', Kind::Holds}));
  // A folder on that disk is not the disk: it lies inside C: all the same.
  const std::string onDisk = tree.directory("c/floppy/sub");
  EXPECT_EQ(overlapIn("A=" + onDisk + ";C=" + c), (Expected{'A', 'C', Kind::Inside}));

  // Told by the device alone, as on a kernel without the mount-root attribute.
  EXPECT_TRUE(isMountPoint(mounted, MountTest::Device));
  EXPECT_FALSE(isMountPoint(onDisk, MountTest::Device));

  const auto kv = kvtest::ScopedMount::bind(c + "/KV", bound);
  ASSERT_TRUE(kv.mounted()) << kv.why();
  EXPECT_TRUE(isMountPoint(bound));
  EXPECT_EQ(pathInFileSystem(bound), pathInFileSystem(c + "/KV"));
  EXPECT_EQ(overlapIn("A=" + bound + ";C=" + c), (Expected{'A', 'C', Kind::Inside}));
  EXPECT_EQ(overlapIn("A=" + bound + ";C=" + c + "/KV"), (Expected{'A', 'C', Kind::Same}));
  EXPECT_EQ(overlapIn("A=" + c + ";C=" + bound), (Expected{'A', 'C', Kind::Holds}));
}

}  // namespace
}  // namespace dosfs
