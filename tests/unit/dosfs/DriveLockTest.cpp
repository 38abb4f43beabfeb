// One run at a time on a drive: the lock refuses a second holder and names it, is
// dropped by the kernel when its holder dies, and is not kept by programs started.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>

#include "dosfs/DriveLock.h"
#include "tests/support/TempTree.h"

extern char** environ;

namespace dosfs {
namespace {

class DriveLockTest : public ::testing::Test {
 protected:
  ~DriveLockTest() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
  }
  std::optional<DriveLock> take(LockHolder& holder) {
    return DriveLock::take(floppy, locks, holder);
  }
  // A process that takes the lock and waits until it is killed; returns once the
  // lock is held.
  void holdInChild() {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      LockHolder holder;
      std::optional<DriveLock> lock;
      try {
        lock = DriveLock::take(floppy, locks, holder);
      } catch (...) {
      }
      const char byte = lock ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 'y');
  }
  void killChild() {
    ASSERT_EQ(::kill(child_, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child_, nullptr, 0), child_);
    child_ = -1;
  }

  kvtest::TempTree tree;
  const std::string floppy = tree.directory("floppy");
  const std::string locks = tree.directory("locks");
  pid_t child_ = -1;
};

TEST_F(DriveLockTest, ASecondHolderIsRefusedAndToldWhoHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(holdInChild());
  LockHolder holder;
  EXPECT_FALSE(take(holder));
  EXPECT_EQ(holder.pid, child_);
  // The child is a copy of this test program: its command line is this one's.
  EXPECT_NE(holder.command.find("unit_dosfs"), std::string::npos) << holder.command;
  EXPECT_EQ(describe(holder), "process " + std::to_string(child_) + " (" + holder.command + ")");
  EXPECT_EQ(describe(LockHolder{}), "another process");
  // Another drive's lock is another lock.
  LockHolder none;
  EXPECT_TRUE(DriveLock::take(tree.directory("other"), locks, none));
}

TEST_F(DriveLockTest, TheLockFileOfAKilledRunIsTakenOver) {
  ASSERT_NO_FATAL_FAILURE(holdInChild());
  const pid_t killed = child_;
  ASSERT_NO_FATAL_FAILURE(killChild());
  const std::string file = locks + "/" + DriveLock::fileName(floppy);
  EXPECT_EQ(kvtest::readFile(file), std::to_string(killed) + "\n");  // left behind
  LockHolder holder;
  auto lock = take(holder);
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->path(), file);
  EXPECT_EQ(kvtest::readFile(file), std::to_string(::getpid()) + "\n");
  // A run that ends removes its file; the next one makes it again.
  lock.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(take(holder));
}

TEST_F(DriveLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock) {
  LockHolder holder;
  auto first = take(holder);
  ASSERT_TRUE(first);
  pid_t sleeper = -1;
  char sleep[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
  first.reset();  // the run ends while the program it started still runs
  const auto second = take(holder);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  EXPECT_TRUE(second);
}

TEST(DriveLockName, OneNameForEachFolder) {
  const std::string longPath = "/" + std::string(300, 'x');
  std::set<std::string> names;
  for (const std::string& root :
       {std::string("/"), std::string("/a-b"), std::string("/a/b"), std::string("/a%2Db"),
        std::string("/media/floppy "), longPath, longPath + "y"}) {
    const std::string name = DriveLock::fileName(root);
    EXPECT_TRUE(names.insert(name).second) << root;
    EXPECT_LE(name.size(), 255u) << root;
    EXPECT_EQ(name.find('/'), std::string::npos) << root;
  }
  EXPECT_EQ(DriveLock::fileName("/media/floppy"), "kvback10-drive-media-floppy.lock");
}

}  // namespace
}  // namespace dosfs
