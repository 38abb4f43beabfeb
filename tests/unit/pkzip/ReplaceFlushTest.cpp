// Whether a new archive is flushed before it is renamed over the old one: not where
// the file system writes a replacing file's data before it commits the rename, as
// the mount table gives the file system and its options.

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <sstream>
#include <string>

#include "dosfs/MountTable.h"
#include "pkzip/ReplaceFlush.h"

namespace {

TEST(ReplaceFlushTest, OnlyAFileSystemThatWritesTheDataBeforeTheRenameGoesUnflushed) {
  const struct {
    const char* type;
    const char* options;
    bool writesDataFirst;
  } cases[] = {
      {"ext4", "rw,discard,no_prefetch_block_bitmaps", true},
      {"ext4", "rw", true},
      {"ext3", "rw,errors=remount-ro", true},
      {"ext4", "rw,data=journal", true},
      {"ext4", "rw,data=writeback", false},
      {"ext4", "rw,noauto_da_alloc", false},
      {"ext4", "rw,noauto_da_alloc_x", true},  // an option is a whole word
      {"ext2", "rw", false},
      {"xfs", "rw,attr2,inode64", false},
      {"btrfs", "rw,ssd,space_cache=v2", false},
      {"fuse.fusefat", "rw,user_id=0,group_id=0", false},
      {"vfat", "rw,fmask=0022", false},
      {"tmpfs", "rw,size=1024k", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.options);
    EXPECT_EQ(pkzip::renameWritesDataFirst({c.type, c.options}), c.writesDataFirst);
  }
}

TEST(ReplaceFlushTest, TheMountTableGivesTheFileSystemOfADeviceByItsLastMount) {
  std::istringstream lines(
      "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
      "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "40 32 8:17 / /media/floppy rw,nosuid shared:7 master:1 - fuse.fusefat /dev/sdb1 "
      "rw,user_id=0\n"
      "41 32 254:0 /srv/bbs /mnt/bbs\\040dir rw - ext4 /dev/vda rw,data=writeback\n"
      "not a mount line\n");
  const dosfs::MountTable table = dosfs::MountTable::parse(lines);
  const auto root = table.fileSystemOn(makedev(254, 0));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->type, "ext4");
  EXPECT_EQ(root->options, "rw,data=writeback");  // the later mount of the same device
  const auto floppy = table.fileSystemOn(makedev(8, 17));
  ASSERT_TRUE(floppy);
  EXPECT_EQ(floppy->type, "fuse.fusefat");  // past the optional fields
  EXPECT_EQ(floppy->options, "rw,user_id=0");
  EXPECT_FALSE(table.fileSystemOn(makedev(8, 1)));
  EXPECT_EQ(table.pathInFileSystem("/mnt/bbs dir/KV"), "/srv/bbs/KV");
}

}  // namespace
