#include "harness/PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "harness/PtySpawn.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How often conditions without a wake-up of their own (the program's exit, the
// terminal settings) are looked at again.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

constexpr char kWakeQuit = 'q';
constexpr char kWakeDrain = 'd';

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

PtySession::PtySession(SessionOptions options) : terminal_(options.rows, options.cols) {
  int wakeFds[2];
  if (pipe2(wakeFds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  wakeRead_ = wakeFds[0];
  wakeWrite_ = wakeFds[1];
  try {
    SpawnedChild child = spawnInPty(options);
    pid_ = child.pid;
    master_ = child.master;
    settingsAtStart_ = child.settingsAtStart;
  } catch (...) {
    ::close(wakeRead_);
    ::close(wakeWrite_);
    throw;
  }
  reader_ = std::thread([this] { readLoop(); });
}

PtySession::~PtySession() {
  bool stillHeld;
  {
    std::lock_guard lock(mutex_);
    stillHeld = !closed_;
  }
  // The program is its own process group (session leader); its id stays reserved
  // while it is unreaped or any member of the group lives, so this reaches only
  // processes this session started.
  if (!status_.ended() || stillHeld) ::kill(-pid_, SIGKILL);
  if (!status_.ended()) {
    int ignored;
    while (waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  wake(kWakeQuit);
  reader_.join();
  ::close(master_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

void PtySession::readLoop() {
  bool closed = false;
  while (true) {
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master_, POLLIN, 0}};
    // Once closed, the master reports a hang-up for good: listen to the wake pipe only.
    if (::poll(fds, closed ? 1 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bool drain = false;
    if (fds[0].revents & POLLIN) {
      char reasons[16];
      const ssize_t n = ::read(wakeRead_, reasons, sizeof reasons);
      for (ssize_t i = 0; i < n; ++i) {
        if (reasons[i] == kWakeQuit) return;
        if (reasons[i] == kWakeDrain) drain = true;
      }
    }
    if (!closed && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) closed = !readChunk();
    while (drain && !closed && outputPending()) closed = !readChunk();
    if (drain) {
      {
        std::lock_guard lock(mutex_);
        drainsDone_ = drainsRequested_;
      }
      changed_.notify_all();
    }
  }
}

bool PtySession::readChunk() {
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  std::string replies;
  {
    std::lock_guard lock(mutex_);
    if (n > 0) {
      const std::string_view chunk(buffer, static_cast<std::size_t>(n));
      raw_ += chunk;
      terminal_.feed(chunk);
      replies = terminal_.takeReplies();
      ++generation_;
    } else {
      // EIO: no process holds the slave side any more.
      closed_ = true;
    }
  }
  changed_.notify_all();
  if (!replies.empty()) writeToTerminal(replies);
  return n > 0;
}

bool PtySession::outputPending() const {
  pollfd probe = {master_, POLLIN, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLIN | POLLHUP | POLLERR));
}

bool PtySession::writeToTerminal(std::string_view bytes) {
  std::lock_guard lock(writeMutex_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PtySession::wake(char reason) {
  while (::write(wakeWrite_, &reason, 1) < 0 && errno == EINTR) {
  }
}

Screen PtySession::screen() const {
  std::lock_guard lock(mutex_);
  return terminal_.snapshot();
}

std::string PtySession::rawOutput() const {
  std::lock_guard lock(mutex_);
  return raw_;
}

testing::AssertionResult PtySession::failure(std::string_view what, std::string_view why,
                                             const Screen& screen) {
  return testing::AssertionFailure()
         << "waiting for " << what << ": " << why << "; the program " << status().toString() << "\n"
         << screen.dump();
}

testing::AssertionResult PtySession::waitFor(const std::function<bool(const Screen&)>& predicate,
                                             Duration timeout, std::string_view what) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    const Screen snapshot = terminal_.snapshot();
    const std::uint64_t seen = generation_;
    const bool closed = closed_;
    lock.unlock();
    if (predicate(snapshot)) return testing::AssertionSuccess();
    if (closed) return failure(what, "the terminal was closed", snapshot);
    if (Clock::now() >= deadline)
      return failure(what, "timed out after " + std::to_string(timeout.count()) + " ms", snapshot);
    lock.lock();
    changed_.wait_until(lock, deadline, [&] { return generation_ != seen || closed_; });
  }
}

std::optional<std::size_t> PtySession::waitForOutput(std::string_view text, std::size_t from,
                                                     Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    const std::size_t at = raw_.find(text, from);
    if (at != std::string::npos) return at + text.size();
    if (closed_ || Clock::now() >= deadline) return std::nullopt;
    // Text may straddle the bytes seen so far and the next chunk.
    from = raw_.size() >= text.size() ? std::max(from, raw_.size() - text.size() + 1) : from;
    const std::uint64_t seen = generation_;
    changed_.wait_until(lock, deadline, [&] { return generation_ != seen || closed_; });
  }
}

testing::AssertionResult PtySession::waitForText(int row, std::string_view text, Duration timeout) {
  return waitFor([&](const Screen& s) { return s.find(row, text) != 0; }, timeout,
                 "row " + std::to_string(row) + " to show " + quoted(text));
}

testing::AssertionResult PtySession::waitForTextAt(int row, int col, std::string_view text,
                                                   Duration timeout) {
  const std::size_t length = fromUtf8(text).size();
  return waitFor(
      [&](const Screen& s) {
        std::u32string cells;
        for (int c = col; c <= s.cols() && cells.size() < length; ++c)
          if (!s.cell(row, c).continuation) cells += s.character(row, c);
        return toUtf8(cells) == text;
      },
      timeout,
      "row " + std::to_string(row) + ", column " + std::to_string(col) + " to show " +
          quoted(text));
}

testing::AssertionResult PtySession::waitForScreenContains(std::string_view text,
                                                           Duration timeout) {
  return waitFor([&](const Screen& s) { return s.contains(text); }, timeout,
                 "the screen to show " + quoted(text));
}

testing::AssertionResult PtySession::waitForCursor(int row, int col, Duration timeout) {
  return waitFor([&](const Screen& s) { return s.cursor().row == row && s.cursor().col == col; },
                 timeout,
                 "the cursor at row " + std::to_string(row) + ", column " + std::to_string(col));
}

testing::AssertionResult PtySession::waitForSettings(
    const std::function<bool(const TerminalSettings&)>& predicate, Duration timeout,
    std::string_view what) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const TerminalSettings now = settingsNow();
    if (predicate(now)) return testing::AssertionSuccess();
    if (status().ended() || Clock::now() >= deadline) {
      return failure(what, status().ended() ? "the program ended" : "timed out", screen())
             << "settings now differ from those at start in:\n"
             << TerminalSettings::describeDifference(settingsAtStart_, now);
    }
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(deadline, Clock::now() + kPollInterval));
  }
}

testing::AssertionResult PtySession::waitForRawMode(Duration timeout) {
  return waitForSettings([](const TerminalSettings& s) { return !s.canonical(); }, timeout,
                         "canonical input to be switched off");
}

bool PtySession::send(std::string_view bytes) {
  return writeToTerminal(bytes);
}

bool PtySession::signal(int sig) {
  if (status().ended()) return false;
  return ::kill(pid_, sig) == 0;
}

ExitStatus PtySession::status() {
  if (status_.ended()) return status_;
  int waitStatus;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &waitStatus, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) {
    const ExitStatus ended = ExitStatus::fromWaitStatus(waitStatus);
    if (ended.ended()) {
      try {
        settingsAtExit_ = TerminalSettings::of(master_);
      } catch (const std::system_error&) {
        settingsAtExit_.reset();
      }
      status_ = ended;
    }
  }
  return status_;
}

bool PtySession::drainOutput(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (closed_) return true;
  const std::uint64_t ticket = ++drainsRequested_;
  lock.unlock();
  wake(kWakeDrain);
  lock.lock();
  return changed_.wait_until(lock, deadline, [&] { return closed_ || drainsDone_ >= ticket; });
}

ExitStatus PtySession::waitExit(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status().ended()) {
    if (Clock::now() >= deadline) return status_;
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(deadline, Clock::now() + kPollInterval));
  }
  // Everything the program wrote is in the pty by now; let it reach the screen.
  drainOutput(deadline);
  return status_;
}

testing::AssertionResult PtySession::exitsWith(ExitStatus expected, Duration timeout) {
  const ExitStatus actual = waitExit(timeout);
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "expected the program to have " << expected.toString()
                                     << ", but it " << actual.toString() << "\n"
                                     << screen().dump();
}

TerminalSettings PtySession::settingsNow() const {
  return TerminalSettings::of(master_);
}

testing::AssertionResult PtySession::terminalRestored() const {
  if (!settingsAtExit_)
    return testing::AssertionFailure() << "the program has not been seen to end";
  if (*settingsAtExit_ == settingsAtStart_) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the program left the terminal settings changed:\n"
         << TerminalSettings::describeDifference(settingsAtStart_, *settingsAtExit_);
}

}  // namespace e2e
