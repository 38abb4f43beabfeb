/*
 * Checks that createMoveTemporary notices when its new file loses its name before the lock is
 * taken, and starts again with another: the hook unlinks the first file and leaves the second.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dosfs/MoveTemporary.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

int sweeps = 0;
// Another move's sweep, removing the first temporary in the moment before its lock.
void sweptOnce(const std::string& path) {
  if (sweeps++ == 0) ::unlink(path.c_str());
}

TEST(MoveTemporaryTest, ATemporarySweptBeforeItWasLockedIsReplacedByAFreshOne) {
  kvtest::TempTree tree;
  const std::string directory = tree.directory("a");
  sweeps = 0;
  std::string path;
  const int fd = createMoveTemporary(directory, path, &sweptOnce);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sweeps, 2) << "a second name was made";
  struct stat opened {
  }, named{};
  ASSERT_EQ(::fstat(fd, &opened), 0);
  ASSERT_EQ(::lstat(path.c_str(), &named), 0) << "the name leads to a file";
  // A descriptor outlives the unlinking of its file, so only equal inodes show that path names the
  // open file.
  EXPECT_EQ(opened.st_ino, named.st_ino) << "and to the locked one";
  EXPECT_FALSE(isStaleMoveTemporary(path));
  ::close(fd);
}

}  // namespace
}  // namespace dosfs
