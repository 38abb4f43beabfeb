/*
 * Runs the hostio helpers against real files, pipes and signals and checks both their results and
 * the errno values they report. Paths, file status, directory listing and descriptor ownership
 * come first, then the read and write loops. Those loops are tried with real interruptions from a
 * timer and again with replacement system calls that share one counter. Where error starts at -1,
 * a later 0 proves that the helper set it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostio/Directory.h"
#include "hostio/Fd.h"
#include "hostio/FileStatus.h"
#include "hostio/Path.h"
#include "hostio/ReadWrite.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/TempTree.h"

namespace {

TEST(HostPath, JoinsAndSplitsWithoutDoublingSlashes) {
  struct Case {
    std::string directory, name, joined, parent;
  };
  const std::vector<Case> cases = {
      {"/", "a", "/a", "/"},
      {"/srv", "a", "/srv/a", "/srv"},
      {"/srv/x/", "a", "/srv/x/a", "/srv/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostio::pathIn(c.directory, c.name), c.joined);
    // The parent is taken from the joined path, not from the directory given, so the trailing
    // slash of /srv/x/ is gone from it.
    EXPECT_EQ(hostio::parentOf(c.joined), c.parent);
  }
  EXPECT_TRUE(hostio::isWithin("/srv/a", "/srv"));
  EXPECT_TRUE(hostio::isWithin("/srv", "/srv"));
  // A common prefix is not enough: /srvx begins with /srv but the match does not end at a slash.
  EXPECT_FALSE(hostio::isWithin("/srvx", "/srv"));
  EXPECT_TRUE(hostio::isWithin("/srv", "/"));
  EXPECT_EQ(hostio::normalJoin("/", "/a/b"), "/a/b");
  EXPECT_EQ(hostio::normalJoin("/m", "/"), "/m");
  EXPECT_EQ(hostio::normalJoin("/m", "/a"), "/m/a");
}

TEST(HostFileStatus, TellsDirectoriesAndTheSameFileThroughLinks) {
  kvtest::TempTree tree;
  const std::string file = tree.file("f", "x");
  const std::string dir = tree.directory("d");
  // A hard link is a second name for the same inode, so f and g must compare as the same file
  // although their paths differ.
  std::filesystem::create_hard_link(file, tree.path("g"));
  std::filesystem::create_symlink(dir, tree.path("l"));
  EXPECT_TRUE(hostio::isDirectory(dir));
  EXPECT_TRUE(hostio::isDirectory(tree.path("l")));
  EXPECT_FALSE(hostio::isDirectory(file));
  int error = 0;
  EXPECT_FALSE(hostio::isDirectory(tree.path("none"), error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(hostio::sameFile(file, tree.path("g")));
  EXPECT_FALSE(hostio::sameFile(file, dir));
  EXPECT_FALSE(hostio::sameFile(file, tree.path("none")));
}

TEST(HostDirectory, ReadsEveryNameAndReportsAFailedOpen) {
  kvtest::TempTree tree;
  tree.file("d/a", "");
  tree.file("d/b", "");
  std::vector<std::string> names;
  // Taken before the first listing opens, so the comparison below covers a listing never read, one
  // read to its end and one that failed to open.
  const std::set<int> before = kvtest::openDescriptors();
  {
    hostio::Directory unread(tree.path("d"));
    ASSERT_TRUE(unread.isOpen());
  }
  {
    hostio::Directory dir(tree.path("d"));
    ASSERT_TRUE(dir.isOpen());
    while (const char* name = dir.next()) names.emplace_back(name);
    EXPECT_EQ(dir.readError(), 0);
  }
  // A directory yields its names in no promised order, so they are sorted before comparing; the
  // dot entries are passed on like the others.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b"}));
  hostio::Directory missing(tree.path("none"));
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(kvtest::openDescriptors(), before) << "every listing closed its directory";
  EXPECT_EQ(missing.openError(), ENOENT);
  EXPECT_EQ(missing.next(), nullptr);
}

TEST(HostFd, ClosesOnceWhetherMovedReleasedOrClosed) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    hostio::Fd reader(ends[0]);
    hostio::Fd moved(std::move(reader));
    // The source of a move must give up the descriptor, or both destructors would close the same
    // number.
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(moved.get(), ends[0]);
  }
  EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);  // closed with its last owner
  hostio::Fd writer(ends[1]);
  const int raw = writer.release();
  // F_GETFD returns the descriptor flags, 0 for an open one without close-on-exec, so this shows
  // that release left it open.
  EXPECT_EQ(::fcntl(raw, F_GETFD), 0);
  hostio::Fd again(raw);
  EXPECT_EQ(again.close(), 0);
  EXPECT_EQ(again.close(), 0);  // nothing left to close
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
  EXPECT_EQ(hostio::Fd(-1).close(), 0);
}

// Does nothing, but has to be installed: the default action of SIGALRM would end the process
// instead of interrupting the read.
void onAlarm(int) {}

// A read cut short by signals without SA_RESTART still gets all its bytes, and a
// write to a closed pipe reports its errno.
TEST(HostReadWrite, CarriesOnAfterSignalsAndReportsFailures) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  hostio::Fd reader(ends[0]), writer(ends[1]);
  struct sigaction action {
  }, old{};
  action.sa_handler = onAlarm;  // no SA_RESTART: a blocked read ends in EINTR
  ::sigaction(SIGALRM, &action, &old);
  std::thread late([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // The timer's signal goes to the process, and any thread that does not block it may take it.
    // Blocking it here leaves it to the reading thread, whose read is the one to be interrupted.
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(hostio::writeAll(writer.get(), "abcd", 4), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(hostio::writeAll(writer.get(), "efgh", 4), 0);
  });
  // One alarm every 10 ms, so several fall into each 80 ms pause while the read is blocked.
  itimerval every{{0, 10000}, {0, 10000}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  char buffer[16] = {};
  int error = -1;
  // The eight bytes come as two writes of four, so the call has to go on after a short read as
  // well as after EINTR.
  const std::size_t got = hostio::readUpTo(reader.get(), buffer, 8, error);
  // The timer is stopped before the old action is put back; an alarm after that could meet the
  // default action and end the process.
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  late.join();
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, got), "abcdefgh");

  writer.close();
  EXPECT_EQ(hostio::readUpTo(reader.get(), buffer, sizeof buffer, error), 0u);  // the end
  EXPECT_EQ(error, 0);
  ::signal(SIGPIPE, SIG_IGN);
  int again[2];
  ASSERT_EQ(::pipe(again), 0);
  ::close(again[0]);
  // The read end is already closed, and with SIGPIPE ignored the write fails with EPIPE instead of
  // killing the process.
  hostio::Fd orphan(again[1]);
  EXPECT_EQ(hostio::writeAll(orphan.get(), "x", 1), EPIPE);
  EXPECT_EQ(hostio::readUpTo(-1, buffer, 1, error), 0u);
  EXPECT_EQ(error, EBADF);
}

// Positional reads and writes leave the file position where it was, stop at the end
// of the file, and report the errno of a failure; a directory flush reports a path
// that is not a directory.
TEST(HostReadWrite, ReadsAndWritesAtAnOffsetWithoutMovingThePosition) {
  kvtest::TempTree tree;
  const std::string path = tree.path("data");
  hostio::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(hostio::writeAll(fd.get(), "0123456789", 10), 0);
  // A position that is neither the start nor the end, so that any movement by the calls below
  // shows in the last lseek.
  ASSERT_EQ(::lseek(fd.get(), 2, SEEK_SET), 2);
  EXPECT_EQ(hostio::writeAt(fd.get(), "ab", 2, 8), 0);
  EXPECT_EQ(hostio::writeAt(fd.get(), "XY", 2, 12), 0);  // past the end: a hole of one byte
  char buffer[32] = {};
  int error = -1;
  EXPECT_EQ(hostio::readAt(fd.get(), buffer, 4, 6, error), 4u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, 4), "67ab");
  // Reads from offset 9 to the end at 14: the b, the zeros at 10 and 11, then X and Y, five bytes
  // although 32 were asked for.
  const std::size_t tail = hostio::readAt(fd.get(), buffer, sizeof buffer, 9, error);
  EXPECT_EQ(error, 0);
  // The length is given because a string built from the literal alone would stop at its first zero
  // byte.
  EXPECT_EQ(std::string(buffer, tail), std::string("b\0\0XY", 5));
  EXPECT_EQ(hostio::readAt(fd.get(), buffer, 4, 100, error), 0u);  // past the end
  EXPECT_EQ(error, 0);
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 2);

  EXPECT_EQ(hostio::readAt(-1, buffer, 1, 0, error), 0u);
  EXPECT_EQ(error, EBADF);
  EXPECT_EQ(hostio::writeAt(-1, "x", 1, 0), EBADF);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  hostio::Fd reader(ends[0]), writer(ends[1]);
  // A pipe has no offsets, so a positional write is refused even though the descriptor is open for
  // writing.
  EXPECT_EQ(hostio::writeAt(writer.get(), "x", 1, 0), ESPIPE);

  EXPECT_EQ(hostio::syncDirectory(tree.root().c_str()), 0);
  EXPECT_EQ(hostio::syncDirectory(path.c_str()), ENOTDIR);
  EXPECT_EQ(hostio::syncDirectory(tree.path("missing").c_str()), ENOENT);
}

// Transfers cut to three bytes, and every other call failing with EINTR: each loop
// carries on from where the last call ended, at the right offset.
int shortCalls = 0;
// Returns true when the call is to fail, with errno already set; otherwise it lowers size in
// place, and the wrapper passes the lowered value on. The count runs on across all four wrappers.
bool cutShort(std::size_t& size) {
  if (++shortCalls % 2 == 1) {
    errno = EINTR;
    return true;
  }
  size = std::min<std::size_t>(size, 3);
  return false;
}
ssize_t shortRead(int fd, void* buffer, std::size_t size) {
  return cutShort(size) ? -1 : ::read(fd, buffer, size);
}
ssize_t shortWrite(int fd, const void* data, std::size_t size) {
  return cutShort(size) ? -1 : ::write(fd, data, size);
}
ssize_t shortPread(int fd, void* buffer, std::size_t size, off_t offset) {
  return cutShort(size) ? -1 : ::pread(fd, buffer, size, offset);
}
ssize_t shortPwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return cutShort(size) ? -1 : ::pwrite(fd, data, size, offset);
}

TEST(HostReadWrite, ShortAndInterruptedTransfersCarryOnWhereTheyEnded) {
  kvtest::TempTree tree;
  const std::string path = tree.path("data");
  hostio::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.valid());
  const hostio::Transfers calls{shortRead, shortWrite, shortPread, shortPwrite};
  // From zero, the first call is odd and fails, so every transfer that succeeds has a failed one
  // before it.
  shortCalls = 0;
  ASSERT_EQ(hostio::writeAll(fd.get(), "0123456789", 10, calls), 0);
  // Covers offsets 2 to 8 in pieces of 3, 3 and 1, which leaves 01abcdefg9; a piece put at the
  // wrong offset would show in the reads below.
  EXPECT_EQ(hostio::writeAt(fd.get(), "abcdefg", 7, 2, calls), 0);
  char buffer[32] = {};
  int error = -1;
  EXPECT_EQ(hostio::readAt(fd.get(), buffer, 8, 1, error, calls), 8u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, 8), "1abcdefg");
  // writeAll left the position at 10, and readUpTo reads from the current position.
  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  EXPECT_EQ(hostio::readUpTo(fd.get(), buffer, sizeof buffer, error, calls), 10u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(buffer, 10), "01abcdefg9");
  // At three bytes a time the transfers of 10, 7, 8 and 10 bytes take at least 4, 3, 3 and 4
  // calls, each after a failed one: 28 or more. A count this high shows that the replacements were
  // really used.
  EXPECT_GT(shortCalls, 20);
}

}  // namespace
