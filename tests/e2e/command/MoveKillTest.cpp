// A MOVE killed with SIGKILL in the middle of its copy onto a capacity-limited
// floppy: the file survives whole (the source, or a complete copy), and what the
// killed move left behind does not keep the next MOVE from filling the floppy.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "dosfs/MoveTemporary.h"
#include "tests/support/ShellFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::readFile;

std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

bool temporaryIn(const std::string& directory) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (dosfs::isMoveTemporary(entry.path().filename().string())) return true;
  }
  return false;
}

// Waits until a move temporary in the watched directory holds at least bytes (or
// 10 s pass without a change there).
bool awaitTemporaryOf(int watch, const std::string& directory, std::uintmax_t bytes) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || !dosfs::isMoveTemporary(event->name)) continue;
      std::error_code gone;
      if (fs::file_size(directory + "/" + event->name, gone) >= bytes && !gone) return true;
    }
  }
}

class MoveKillTest : public kvtest::ShellFixture {};

TEST_F(MoveKillTest, KilledMidCopyLosesNothingAndTheNextMoveFits) {
  const std::string data = noise(1000000);
  const std::string source = tree.file("c/KV/BIG.ZIP", data);
  const std::string copy = tree.path("a/BIG.ZIP");
  // With a dead move's copy counted, the floppy would be too full for another one.
  tree.file("a/OLD.DAT", std::string(400000, 'o'));
  session->setDirectory('C', {"KV"});

  bool caughtMidCopy = false;
  for (int attempt = 0; attempt < 20 && !caughtMidCopy; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, tree.path("a").c_str(), IN_MODIFY), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(KV_BIN_DIR "/command", "command", "/C MOVE BIG.ZIP A:", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Stopped once half the copy is written and while its temporary is still there:
    // what it leaves would crowd the floppy out if it were counted.
    const bool started = awaitTemporaryOf(watch, tree.path("a"), data.size() / 2);
    ::kill(child, SIGSTOP);
    caughtMidCopy = started && temporaryIn(tree.path("a"));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(watch);

    const bool sourceWhole = fs::exists(source) && readFile(source) == data;
    const bool copyWhole = fs::exists(copy) && readFile(copy) == data;
    EXPECT_TRUE(sourceWhole || copyWhole);
    EXPECT_TRUE(!fs::exists(copy) || copyWhole) << "a partial file under the target's name";
    // Back to the start for the next attempt; leftover temporaries stay.
    if (!sourceWhole) fs::rename(copy, source);
    fs::remove(copy);
  }
  ASSERT_TRUE(caughtMidCopy) << "no attempt stopped the move during its copy";
  EXPECT_TRUE(temporaryIn(tree.path("a")));

  const auto next = command("MOVE BIG.ZIP A:");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(readFile(copy), data);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_FALSE(temporaryIn(tree.path("a")));
}

}  // namespace
