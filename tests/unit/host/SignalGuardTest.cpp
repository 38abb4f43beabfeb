// The signal guard's own resources and its fatal way out, apart from a terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>

#include "../../support/OpenDescriptors.h"
#include "../../support/TempTree.h"
#include "host/SignalGuard.h"

namespace pc::host {
namespace {

// The guard gets no terminal here, -1 for the descriptor and zeroed settings, so the two extra
// descriptors counted below are its pipe.
TEST(SignalGuard, ItsSignalPipeLastsAsLongAsTheGuard) {
  const std::set<int> before = kvtest::openDescriptors();
  {
    const SignalGuard guard(-1, termios{});
    const std::set<int> during = kvtest::openDescriptors();
    EXPECT_EQ(during.size(), before.size() + 2) << "both ends of the pipe";
    EXPECT_EQ(during.count(guard.signalFd()), 1u);
  }
  EXPECT_EQ(kvtest::openDescriptors(), before) << "both ends closed";
}

// A fatal signal removes the files the run holds, and no other.
TEST(SignalGuard, AFatalSignalRemovesTheFilesTheRunHolds) {
  kvtest::TempTree tree;
  const std::string held = tree.file("held.lock", "1\n");
  const std::string other = tree.file("other.lock", "2\n");
  // SIGTERM ends the process that raises it, so the guard lives in a child and the parent reads
  // the outcome from the wait status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SignalGuard guard(-1, termios{});
    const bool taken = guard.removeHeldOnFatal(held);
    raise(SIGTERM);
    // Reached only if the process outlives the signal; the parent then sees a normal exit, raw
    // status 0 if the file was accepted and 256 if it was refused.
    _exit(taken ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal, not " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_NE(access(held.c_str(), F_OK), 0) << "the held file removed";
  EXPECT_EQ(access(other.c_str(), F_OK), 0) << "the other one left";
}

TEST(SignalGuard, HeldFilesBeyondItsRoomAreRefused) {
  SignalGuard guard(-1, termios{});
  // A refused path must not use up a place: the loop after it still expects all heldFilesMax
  // places to be free.
  EXPECT_FALSE(guard.removeHeldOnFatal(std::string(5000, 'x'))) << "too long for its buffers";
  for (std::size_t i = 0; i < SignalGuard::heldFilesMax; ++i) {
    EXPECT_TRUE(guard.removeHeldOnFatal("/nonexistent/held" + std::to_string(i))) << i;
  }
  EXPECT_FALSE(guard.removeHeldOnFatal("/nonexistent/one-more"));
}

}  // namespace
}  // namespace pc::host
