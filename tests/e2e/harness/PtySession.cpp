/*
 * Runs one program in a pseudo-terminal and lets a test wait on its emulated screen. A reader
 * thread takes output from the pty master, feeds the emulator, and sends the emulator's replies
 * back to the program; with a link configured, both directions first pass through timed queues.
 * The test's thread waits on changed_ for what the reader publishes under mutex_, and reaches the
 * reader through a pipe that interrupts its poll(). Program exit is noticed only by the test's
 * thread, in status(), which reaps the child and records its final terminal settings.
 */
#include "harness/PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// Each reason is one byte in the wake pipe. The reader has no branch for kWakeSend: ending the
// poll() is enough, since its next pass works out the timeout again with the newly queued bytes
// included.
constexpr char kWakeQuit = 'q';
constexpr char kWakeDrain = 'd';
constexpr char kWakeSend = 's';

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

// The destructor does not run when a constructor throws, so a failed spawn has to close the pipe
// here. The reader starts last because it uses master_ and the pipe at once.
PtySession::PtySession(SessionOptions options)
    : terminal_(options.rows, options.cols),
      shaper_(options.cursorReports),
      linkDelay_(options.linkDelay),
      linkRate_(options.linkBytesPerSecond),
      replyDelay_(options.cursorReports.firstDelay) {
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

// The order matters: kill, reap, stop the reader, then close. The reader polls master_ and the
// pipe until it is joined, so closing them earlier could leave it working on descriptor numbers
// already reused.
PtySession::~PtySession() {
  bool stillHeld;
  {
    std::lock_guard lock(mutex_);
    stillHeld = !slaveClosed_;
  }
  // The program is its own process group (session leader); its id stays reserved
  // while it is unreaped or any member of the group lives, so this reaches only
  // processes this session started.
  if (!status_.ended() || stillHeld) ::kill(-pid_, SIGKILL);
  if (!status_.ended()) {
    // Held through the blocking wait so that a trigger firing on the reader thread meanwhile
    // cannot signal an id that has just been freed.
    std::lock_guard lock(reapMutex_);
    int ignored;
    while (waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  wake(kWakeQuit);
  reader_.join();
  ::close(master_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

// Each pass delivers what is due, publishes a finished close or drain, sleeps until input, a wake
// byte or the next due time, then reads. Only kWakeQuit or a failing poll() ends the loop; after a
// hang-up it keeps running to deliver queued pieces.
void PtySession::readLoop() {
  bool hungUp = false;
  bool drain = false;
  while (true) {
    const int timeout = releaseDue();
    {
      // Over a link the screen is closed only once the last byte has arrived.
      std::lock_guard lock(mutex_);
      if (hungUp && output_.pieces.empty() && !closed_) {
        closed_ = true;
        changed_.notify_all();
      }
    }
    // A drain is complete only when the pty has nothing left to read and no piece is still on the
    // link, because a scheduled piece has been read but is not yet on the screen.
    if (drain && (hungUp || !outputPending()) && output_.pieces.empty()) {
      drain = false;
      {
        std::lock_guard lock(mutex_);
        drainsDone_ = drainsRequested_;
      }
      changed_.notify_all();
    }
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master_, POLLIN, 0}};
    // Once hung up, the master reports a hang-up for good: listen to the wake pipe only.
    if (::poll(fds, hungUp ? 1 : 2, timeout) < 0) {
      // Starting the pass again also recomputes the timeout, so an interrupted wait does not
      // postpone pieces that are due.
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char reasons[16];
      // Takes several reasons at once; if more than 16 are queued, the rest keep the pipe readable
      // and the next poll() returns immediately.
      const ssize_t n = ::read(wakeRead_, reasons, sizeof reasons);
      for (ssize_t i = 0; i < n; ++i) {
        if (reasons[i] == kWakeQuit) return;
        if (reasons[i] == kWakeDrain) drain = true;
      }
    }
    if (!hungUp && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) hungUp = !readChunk();
    while (drain && !hungUp && outputPending()) hungUp = !readChunk();
  }
}

bool PtySession::readChunk() {
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // Nothing was read, but the slave side is not closed either, so the caller must not take this
  // for a hang-up.
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    // EIO: no process holds the slave side any more.
    {
      std::lock_guard lock(mutex_);
      slaveClosed_ = true;
      // Without a link every earlier chunk has already been fed to the emulator. With one, pieces
      // may still be on their way, and readLoop sets closed_ after the last.
      if (!linked()) closed_ = true;
    }
    changed_.notify_all();
    return false;
  }
  const std::string_view chunk(buffer, static_cast<std::size_t>(n));
  if (linked()) {
    schedule(output_, chunk);
  } else {
    feedTerminal(chunk);
  }
  return true;
}

// The bytes, the emulator and generation_ change under one lock, so a waiter sees them in step.
// Replies and triggers follow after it is released: fireTriggers locks mutex_ itself, and a write
// to the pty may block.
void PtySession::feedTerminal(std::string_view bytes) {
  CursorReportShaper::Shaped replies;
  std::optional<Screen> watched;
  {
    std::lock_guard lock(mutex_);
    raw_ += bytes;
    terminal_.feed(bytes);
    replies = shaper_.shape(terminal_.takeReplies());
    ++generation_;
    // A snapshot is taken only while triggers wait, and under the same lock, so they are judged on
    // the screen exactly as this chunk left it.
    if (!triggers_.empty()) watched = terminal_.snapshot();
  }
  changed_.notify_all();
  if (!replies.now.empty()) toProgram(replies.now);
  if (!replies.later.empty()) heldReplies_.push_back({Clock::now() + replyDelay_, replies.later});
  if (watched) fireTriggers(*watched);
}

// Works in two steps: due triggers are moved out of triggers_ under the lock, which makes each
// fire once, and then acted on without it. The conditions themselves run with mutex_ held, so one
// that called the session would deadlock.
void PtySession::fireTriggers(const Screen& screen) {
  std::vector<Trigger> due;
  {
    std::lock_guard lock(mutex_);
    for (auto it = triggers_.begin(); it != triggers_.end();) {
      if (it->when(screen)) {
        due.push_back(std::move(*it));
        it = triggers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Trigger& trigger : due) {
    if (trigger.signal != 0) signalUnlessReaped(trigger.signal);
    if (!trigger.keys.empty()) toProgram(trigger.keys);
  }
}

// Over a link, true means only that the bytes were queued. The wake is needed because the reader
// may be sleeping with no timeout or one later than these bytes are due.
bool PtySession::toProgram(std::string_view bytes) {
  if (!linked()) return writeToTerminal(bytes);
  {
    std::lock_guard lock(linkMutex_);
    schedule(input_, bytes);
  }
  wake(kWakeSend);
  return true;
}

// For example, at 1000 bytes/s with a 50 ms delay, 25 bytes on an idle link become pieces of 10,
// 10 and 5. They are through after 10, 20 and 25 ms, due after 60, 70 and 75 ms, and freeAt ends
// at 25 ms.
void PtySession::schedule(LinkWay& way, std::string_view bytes) {
  const auto now = Clock::now();
  // An idle link starts sending now; a busy one only after the bytes queued before these.
  auto through = std::max(now, way.freeAt);
  // Without a rate there is only delay, so the bytes stay in one piece and freeAt is not needed.
  if (linkRate_ <= 0) {
    way.pieces.push_back({now + linkDelay_, std::string(bytes)});
    return;
  }
  // In pieces of about 10 ms of the link's time, so that the screen fills as it would.
  const std::size_t piece = std::max(1, linkRate_ / 100);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    through += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(part.size()) / linkRate_));
    way.pieces.push_back({through + linkDelay_, std::string(part)});
  }
  // The delay is left out: it postpones arrival but does not occupy the link, so the next bytes
  // can set off while these are still travelling.
  way.freeAt = through;
}

// Held replies go first, through toProgram, so over a link they still take its rate and delay on
// top of their own.
int PtySession::releaseDue() {
  const auto now = Clock::now();
  while (!heldReplies_.empty() && heldReplies_.front().due <= now) {
    const std::string bytes = std::move(heldReplies_.front().bytes);
    heldReplies_.pop_front();
    toProgram(bytes);
  }
  std::optional<Clock::time_point> next;
  if (linked()) next = releaseLinked(now);
  // After the link's part, which may have held back a reply of its own.
  if (!heldReplies_.empty() && (!next || heldReplies_.front().due < *next)) {
    next = heldReplies_.front().due;
  }
  if (!next) return -1;
  // Rounded up, since 0.4 ms cut down to 0 would make the reader spin until the piece is due.
  // Delivery may have taken past the next due time, and the clamp to 0 keeps poll() from reading a
  // negative wait as endless.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, wait.count()));
}

// Output goes before input because feeding the emulator may queue replies in input_, which the
// next due time must take into account. That also needs linkMutex_, so it is locked only
// afterwards.
std::optional<Clock::time_point> PtySession::releaseLinked(Clock::time_point now) {
  while (!output_.pieces.empty() && output_.pieces.front().due <= now) {
    const std::string bytes = std::move(output_.pieces.front().bytes);
    output_.pieces.pop_front();
    feedTerminal(bytes);
  }
  std::optional<Clock::time_point> next;
  if (!output_.pieces.empty()) next = output_.pieces.front().due;
  std::string due;
  {
    std::lock_guard lock(linkMutex_);
    while (!input_.pieces.empty() && input_.pieces.front().due <= now) {
      due += input_.pieces.front().bytes;
      input_.pieces.pop_front();
    }
    if (!input_.pieces.empty() && (!next || input_.pieces.front().due < *next)) {
      next = input_.pieces.front().due;
    }
  }
  // Written after linkMutex_ is released, so a blocking write does not hold up send() while it
  // queues more keys.
  if (!due.empty()) writeToTerminal(due);
  return next;
}

// A hang-up counts as pending too, so that a drain goes on to readChunk and notices the end.
bool PtySession::outputPending() const {
  pollfd probe = {master_, POLLIN, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLIN | POLLHUP | POLLERR));
}

// The lock spans all partial writes of one message. On false, part of it may already have been
// written.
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

// Shows the screen passed in, the one the condition was judged on, rather than whatever has
// arrived since.
testing::AssertionResult PtySession::failure(std::string_view what, std::string_view why,
                                             const Screen& screen) {
  return testing::AssertionFailure()
         << "waiting for " << what << ": " << why << "; the program " << status().toString() << "\n"
         << screen.dump();
}

// The predicate runs unlocked on a copy, so the reader can carry on. A chunk arriving meanwhile
// changes generation_ from the value in seen, and the wait returns at once instead of missing it.
// The predicate comes before the closed and deadline checks, so even a zero timeout tests the
// screen once, and the final screen is tested before failing.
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

// After a miss, only the tail that could begin a match is searched again: with 100 bytes seen and
// a text of 5, the next search starts at offset 96. An offset beyond the output so far is kept
// until the output reaches it.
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

// Compares by character, not by cell: continuation cells are skipped, so two double-width
// characters at column 5 are read from columns 5 and 7. Text cut off by the right edge does not
// match.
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

// A settings change notifies nobody, so each sleep lasts at most kPollInterval. A spurious wake-up
// only causes an extra look.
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
  return toProgram(bytes);
}

// The emulator changes size before the pty does, so whatever the program draws on SIGWINCH meets
// the new size. Triggers are not tested here, only after the next output.
void PtySession::resize(int rows, int cols) {
  {
    std::lock_guard lock(mutex_);
    terminal_.resize(rows, cols);
    ++generation_;
  }
  changed_.notify_all();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::clearEmulatorScreen() {
  {
    std::lock_guard lock(mutex_);
    // Homes the cursor and erases the display. The sequence goes straight to the emulator, so
    // rawOutput() does not contain it.
    terminal_.feed("\x1b[H\x1b[2J");
    ++generation_;
  }
  changed_.notify_all();
}

bool PtySession::signal(int sig) {
  // Reaps a program that has already ended; kill() would otherwise still succeed on the zombie.
  if (status().ended()) return false;
  return signalUnlessReaped(sig);
}

// The process id stays reserved until waitpid collects it. Checking reaped_ and calling kill()
// under one lock keeps the reaping, and a reuse of the id, from falling between them.
bool PtySession::signalUnlessReaped(int sig) {
  std::lock_guard lock(reapMutex_);
  return !reaped_ && ::kill(pid_, sig) == 0;
}

// The condition is not tested against the current screen, only after the next output, so register
// it before causing the output it waits for.
void PtySession::signalWhen(std::function<bool(const Screen&)> when, int sig) {
  std::lock_guard lock(mutex_);
  triggers_.push_back({std::move(when), sig, {}});
}

void PtySession::sendWhen(std::function<bool(const Screen&)> when, std::string keys) {
  std::lock_guard lock(mutex_);
  // Signal 0 marks a trigger that only types keys.
  triggers_.push_back({std::move(when), 0, std::move(keys)});
}

// Triggers leave the list just before they act, so true can come slightly ahead of the signal or
// the keys.
bool PtySession::allFired() const {
  std::lock_guard lock(mutex_);
  return triggers_.empty();
}

int PtySession::cursorReportsGiven() const {
  std::lock_guard lock(mutex_);
  return shaper_.reportsSeen();
}

ExitStatus PtySession::status() {
  // A child can be reaped only once, so the remembered status answers every later call.
  if (status_.ended()) return status_;
  int waitStatus;
  pid_t reaped;
  {
    std::lock_guard lock(reapMutex_);
    do {
      reaped = waitpid(pid_, &waitStatus, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == pid_) reaped_ = true;
  }
  if (reaped == pid_) {
    const ExitStatus ended = ExitStatus::fromWaitStatus(waitStatus);
    if (ended.ended()) {
      try {
        // Read as soon as the end is seen. If the pty can no longer be queried, settingsAtExit_
        // stays empty and terminalRestored() fails.
        settingsAtExit_ = TerminalSettings::of(master_);
      } catch (const std::system_error&) {
        settingsAtExit_.reset();
      }
      status_ = ended;
    }
  }
  return status_;
}

// The ticket ties the answer to this request: if two were made before, it is 3, and drainsDone_ at
// 2 does not end the wait. An answer given before the lock is retaken is not lost, as wait_until
// checks the condition first.
bool PtySession::drainOutput(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (closed_) return true;
  const std::uint64_t ticket = ++drainsRequested_;
  lock.unlock();
  wake(kWakeDrain);
  lock.lock();
  return changed_.wait_until(lock, deadline, [&] { return closed_ || drainsDone_ >= ticket; });
}

// The exit itself wakes nobody, hence the short sleeps between looks. The drain shares the same
// deadline and its result is ignored, so the exit status is returned even if some output has not
// arrived in time.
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

// A timeout yields the Running status, which differs from an expected exit or signal and so fails
// with the screen shown.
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
  // Filled in only by status(), so call that, waitExit() or exitsWith() first, even if the program
  // ended long ago.
  if (!settingsAtExit_)
    return testing::AssertionFailure() << "the program has not been seen to end";
  if (*settingsAtExit_ == settingsAtStart_) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the program left the terminal settings changed:\n"
         << TerminalSettings::describeDifference(settingsAtStart_, *settingsAtExit_);
}

}  // namespace e2e
