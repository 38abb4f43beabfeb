// runOnHost in a pseudo-terminal of the test's own: the terminal handed back exactly
// as found on every way out, the signals' meaning, and what the program sees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../support/TempTree.h"
#include "host/HostMachine.h"
#include "host/TerminalCodes.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using namespace std::chrono_literals;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Shows where it started, then the key word it reads as its exit code (42 for
// Ctrl-Break).
int showsAndReads(Machine& m) {
  Position start = m.display.cursor();
  Bytes text = "start " + std::to_string(start.row) + "," + std::to_string(start.column) + " " +
               std::to_string(m.display.columns()) + "x" + std::to_string(m.display.rows());
  m.display.write({2, 1}, text, 0x0E);
  m.display.setCursorShape(CursorShape::Hidden);
  std::uint16_t word = m.keyboard.readKey();
  m.display.setCursorShape(CursorShape::Underline);
  return word == breakWord ? 42 : word & 0xFF;
}

// The test's end of the pseudo-terminal, kept open in the program's process, so that
// a program can type on its own terminal at an exact moment of its run.
int typedByProgram = -1;

// Types bytes on the program's terminal and waits until the terminal holds them
// (without reading them).
void typeNow(const std::string& bytes) {
  ASSERT_EQ(write(typedByProgram, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  pollfd p{0, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
}

// A program in a pseudo-terminal that is its controlling terminal.
class PtyProgram {
 public:
  // answer: what the terminal answers the cursor query with ("": nothing).
  explicit PtyProgram(Program program, std::string answer = "\x1b[7;3R")
      : answer_(std::move(answer)) {
    winsize size{25, 80, 0, 0};
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      // As a shell starts a program in the foreground: whatever the test runner
      // ignores (a background job ignores SIGINT and SIGQUIT), the program starts
      // with the default dispositions.
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      typedByProgram = master_;
      unsetenv("KVDOS_STATE");
      unsetenv("KVDOS_DRIVES");
      // The terminal these tests play: sixteen colours, cursor shapes and reports.
      setenv("TERM", "xterm-256color", 1);
      _exit(runOnHost(program));
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads the program's output until it holds text (answering the cursor query).
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<std::size_t>(n));
      if (!answer_.empty() && !answered_ && output.find("\x1b[6n") != std::string::npos) {
        send(answer_);
        answered_ = true;
      }
    }
    return true;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  int status() {
    int s = 0;
    EXPECT_EQ(waitpid(pid_, &s, 0), pid_);
    reaped_ = true;
    waitFor("\x01never", 100ms);  // collect what is left
    return s;
  }
  bool settingsAsFound() const {
    termios now{};
    tcgetattr(slave_, &now);
    return sameSettings(now, before_);
  }

  std::string output;

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string answer_;
  bool answered_ = false;
  bool reaped_ = false;
};

// The codes of the terminal the tests play.
TerminalCodes played() {
  return TerminalCodes::of(profileOf("xterm-256color"));
}

TEST(RunOnHost, RunsTheProgramAndHandsTheTerminalBack) {
  PtyProgram p(showsAndReads);
  ASSERT_TRUE(p.waitFor("start 7,3 80x25")) << p.output;
  // Yellow, in PC colour order, as the description sets it: bright ANSI yellow.
  const TerminalCodes codes = played();
  EXPECT_NE(p.output.find(codes.get(TerminalCodes::Code::Foreground, 11)), std::string::npos);
  p.send("q");
  int status = p.status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'q');
  EXPECT_TRUE(p.settingsAsFound());
  EXPECT_NE(p.output.rfind(codes.terminalShape() + codes.get(TerminalCodes::Code::ShowCursor)),
            std::string::npos);
}

// No answer, or one that cannot be true of a 25-row screen: the display starts at the
// top.
TEST(RunOnHost, WithoutACursorReportStartsAtTheTop) {
  for (const char* answer : {"", "\x1b[99;99R", "\x1b[26;1R", "\x1b[1;81R"}) {
    PtyProgram p(showsAndReads, answer);
    ASSERT_TRUE(p.waitFor("start 1,1")) << answer << ": " << p.output;
    p.send("\r");
    EXPECT_EQ(WEXITSTATUS(p.status()), '\r');
  }
}

TEST(RunOnHost, SigintIsCtrlBreak) {
  PtyProgram p(showsAndReads);
  ASSERT_TRUE(p.waitFor("start"));
  p.signal(SIGINT);
  int status = p.status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_TRUE(p.settingsAsFound());
}

TEST(RunOnHost, FatalSignalsHandTheTerminalBackAndEndTheProcess) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    PtyProgram p(showsAndReads);
    ASSERT_TRUE(p.waitFor("start")) << sig;
    p.signal(sig);
    int status = p.status();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(p.settingsAsFound()) << sig;
    EXPECT_NE(p.output.find(played().resetSequence(25)), std::string::npos)
        << "the terminal's own reset on " << sig;
  }
}

// Shows the drive session's state file, then waits.
int showsSessionAndWaits(Machine& m) {
  const char* state = std::getenv("KVDOS_STATE");
  Bytes text = std::string("state=") + (state != nullptr ? state : "") + "|";
  m.display.write({1, 1}, text, 0x07);
  m.keyboard.readKey();
  return 0;
}

TEST(RunOnHost, FatalSignalRemovesTheSessionItStarted) {
  PtyProgram p(showsSessionAndWaits);
  ASSERT_TRUE(p.waitFor("|")) << p.output;
  std::size_t at = p.output.find("state=") + 6;
  std::string file = p.output.substr(at, p.output.find('|', at) - at);
  ASSERT_FALSE(file.empty());
  std::string directory = file.substr(0, file.rfind('/'));
  ASSERT_EQ(access(file.c_str(), F_OK), 0);
  p.signal(SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(p.status()));
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_NE(access(directory.c_str(), F_OK), 0);
}

int neverRuns(Machine&) {
  return 99;
}

// The record's lines without the time in front.
std::vector<std::string> recordOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

// With KVDOS_LOG set: the start and the end of a run, the end a fatal signal makes,
// and a file that cannot be opened refused before anything reaches the terminal.
TEST(RunOnHost, KvdosLogRecordsTheStartAndEveryKindOfEnd) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  ::setenv("KVDOS_LOG", path.c_str(), 1);
  std::string name = program_invocation_short_name;
  {
    PtyProgram p(showsAndReads);
    ASSERT_TRUE(p.waitFor("start"));
    p.send("q");
    EXPECT_EQ(WEXITSTATUS(p.status()), 'q');
    EXPECT_EQ(recordOf(path),
              (std::vector<std::string>{
                  name + "[" + std::to_string(p.pid()) + "] start",
                  name + "[" + std::to_string(p.pid()) + "] end, exit status 113"}));
  }
  std::filesystem::remove(path);
  {
    PtyProgram p(showsAndReads);
    ASSERT_TRUE(p.waitFor("start"));
    p.signal(SIGTERM);
    const int status = p.status();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(p.settingsAsFound());
    const std::string who = name + "[" + std::to_string(p.pid()) + "] ";
    EXPECT_EQ(recordOf(path), (std::vector<std::string>{
                                  who + "start", who + "end, killed by signal 15 (Terminated)"}));
  }
  const std::string missing = tree.path("missing/run.log");
  ::setenv("KVDOS_LOG", missing.c_str(), 1);
  {
    PtyProgram p(neverRuns);
    EXPECT_EQ(WEXITSTATUS(p.status()), 1);
    EXPECT_EQ(p.output, name + ": cannot open the log " + missing +
                            " for appending: No such file or directory\r\n");
    EXPECT_TRUE(p.settingsAsFound());
  }
  ::unsetenv("KVDOS_LOG");
}

TEST(RunOnHost, WithoutAControllingTerminalSaysSo) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    dup2(err[1], 2);
    _exit(runOnHost(neverRuns));
  }
  close(err[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  char message[256] = {};
  ssize_t n = read(err[0], message, sizeof message - 1);
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_GT(n, 0);
  EXPECT_NE(std::strstr(message, "no controlling terminal"), nullptr) << message;
}

// Takes F1 away and counts it, as the wizard's hook does; passes the rest on.
class CountsF1 : public KeyHandler {
 public:
  explicit CountsF1(KeyHandler& next) : next_(next) {}
  void onKey(const KeyEvent& e) override {
    if (e.scan == scancode::f1 && !e.release) {
      ++taken;
    } else {
      next_.onKey(e);
    }
  }
  int taken = 0;

 private:
  KeyHandler& next_;
};

// F1 typed just before a polling point, and again just before the hook is taken out
// for a command: the hook takes both. Exit code: presses taken at the polling point,
// times 10, plus those taken at the removal, plus 100 when F1 reached the type-ahead.
int typesF1BeforeAPollingPointAndBeforeARemoval(Machine& m) {
  CountsF1 hook(m.keyboard.systemHandler());
  m.keyboard.exchangeHandler(&hook);
  m.display.write({1, 1}, "output", 0x07);
  typeNow("\x1bOP");
  m.keyboard.deliverArrived();
  const int atPoll = hook.taken;
  typeNow("\x1bOP");
  m.keyboard.exchangeHandler(&m.keyboard.systemHandler());
  const int atRemoval = hook.taken - atPoll;
  return atPoll * 10 + atRemoval + (m.keyboard.keyWaiting() ? 100 : 0);
}

TEST(RunOnHost, KeysReachTheHookAtAPollingPointAndRightBeforeItIsRemoved) {
  PtyProgram p(typesF1BeforeAPollingPointAndBeforeARemoval);
  int status = p.status();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 11);
}

}  // namespace
}  // namespace pc::host
