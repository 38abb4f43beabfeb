#include "host/InputPump.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "pc/Keys.h"

namespace pc::host {

using std::chrono::nanoseconds;

InputPump::InputPump(int input, int signalFd, std::chrono::milliseconds escapeDelay)
    : input_(input), signalFd_(signalFd), escapeDelay_(escapeDelay) {}

std::size_t InputPump::deliver(std::vector<TerminalInput> inputs) {
  for (const TerminalInput& in : inputs) {
    if (const auto* key = std::get_if<KeyEvent>(&in)) {
      if (sink_) sink_(*key);
    } else if (owed_) {
      // The decoder reads reports only while one is owed. One that comes after its wait
      // ends the debt and goes no further: the next query starts afresh. One that is
      // off the screen was no true answer: it ends the debt all the same.
      const Position at = std::get<CursorReport>(in).at;
      report_ = onScreen(at) ? std::optional<Position>(at) : std::nullopt;
      lastRoundTrip_ = monotonicNow() - owed_->askedAt;
      owed_.reset();
    }
  }
  return inputs.size();
}

bool InputPump::onScreen(Position at) const {
  if (at.row < 1 || at.column < 1) return false;
  const Geometry size = screenSize_ ? screenSize_() : Geometry{0, 0};
  if (size.rows <= 0 || size.columns <= 0) return true;
  return at.row <= size.rows && at.column <= size.columns;
}

std::size_t InputPump::feed(char* bytes, std::size_t n, const termios* typedUnder) {
  if (typedUnder != nullptr) {
    bool crFromLf = (typedUnder->c_iflag & INLCR) != 0;
    bool lfFromCr = (typedUnder->c_iflag & ICRNL) != 0 && (typedUnder->c_iflag & IGNCR) == 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (bytes[i] == '\n' && lfFromCr) {
        bytes[i] = '\r';
      } else if (bytes[i] == '\r' && crFromLf) {
        bytes[i] = '\n';
      }
    }
  }
  std::size_t delivered = deliver(decoder_.feed(BytesView(bytes, n)));
  // The escape delay runs from the last byte, however many reads a sequence takes.
  if (decoder_.pending()) {
    lastByteAt_ = monotonicNow();
  } else {
    lastByteAt_.reset();
  }
  return delivered;
}

bool InputPump::readInput(std::size_t& delivered, const termios* typedUnder, bool readable) {
  if (input_ < 0) return true;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(input_, buffer, sizeof buffer);
    if (n > 0) {
      delivered += feed(buffer, static_cast<std::size_t>(n), typedUnder);
      // A read that does not fill the buffer took all there was.
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
      readable = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // 0 is "nothing yet" on a raw-mode terminal, unless poll() has just called it
    // readable: readable with nothing to read is the end of the input.
    return n == 0 && !readable;
  }
}

std::size_t InputPump::readSignals() {
  if (signalFd_ < 0) return 0;
  std::size_t breaks = 0;
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(signalFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return breaks;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != 'b') {
        woken_ = true;
        continue;
      }
      ++breaks;
      deliverBreak();
    }
  }
}

void InputPump::lostInput() {
  input_ = -1;
  if (hangup_) {
    hangup_();
  } else {
    raise(SIGHUP);
  }
}

std::size_t InputPump::pump() {
  std::size_t delivered = 0;
  if (!readInput(delivered)) lostInput();
  return delivered + pumpPendingAndSignals(true);
}

std::size_t InputPump::pumpPendingAndSignals(bool readSignalPipe) {
  std::size_t delivered = 0;
  if (decoder_.pending()) {
    nanoseconds now = monotonicNow();
    if (!lastByteAt_) lastByteAt_ = now;
    if (now - *lastByteAt_ >= escapeDelay_) {
      lastByteAt_.reset();
      delivered += deliver(decoder_.flushPending());
    }
  }
  if (readSignalPipe) delivered += readSignals();
  return delivered;
}

bool InputPump::waitUntil(std::optional<nanoseconds> deadline) {
  woken_ = false;
  if (pump() > 0) return true;
  if (woken_) return false;
  return sleepThenPump(deadline);
}

bool InputPump::waitUntilReadable(int fd) {
  woken_ = false;
  if (pump() > 0) return true;
  if (woken_) return false;
  return sleepThenPump(std::nullopt, fd);
}

bool InputPump::sleepThenPump(std::optional<nanoseconds> deadline, int alsoFd) {
  std::optional<nanoseconds> until = deadline;
  if (lastByteAt_) {
    nanoseconds escDeadline = *lastByteAt_ + escapeDelay_;
    if (!until || escDeadline < *until) until = escDeadline;
  }
  pollfd fds[3] = {{input_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {alsoFd, POLLIN, 0}};
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  if (until) {
    nanoseconds left = *until - monotonicNow();
    if (left < nanoseconds(0)) left = nanoseconds(0);
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    timeoutPointer = &timeout;
  }
  if (input_ < 0 && signalFd_ < 0 && alsoFd < 0 && !timeoutPointer) {
    return false;  // nothing could wake us
  }
  int ready = ::ppoll(fds, 3, timeoutPointer, nullptr);
  if (ready > 0 && input_ >= 0 && (fds[0].revents & POLLIN)) {
    // The read took all there was, so only the rest of a pump follows. A signal byte
    // after the poll waits for the next pump, as one after a read does.
    std::size_t delivered = 0;
    if (!readInput(delivered, nullptr, true)) lostInput();
    return delivered + pumpPendingAndSignals((fds[1].revents & POLLIN) != 0) > 0;
  }
  if (ready > 0 && input_ >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    lostInput();
  }
  return pump() > 0;
}

bool InputPump::awaitOwedReport() {
  // Straight to sleep: input that arrived before the call wakes the sleep at once.
  while (owed_ && monotonicNow() < owed_->deadline) sleepThenPump(owed_->deadline);
  return !owed_;
}

std::optional<Position> InputPump::queryCursor(TerminalSink& sink, nanoseconds timeout) {
  // A second request while an answer is owed would leave two answers that cannot be
  // told apart.
  if (!awaitOwedReport()) return std::nullopt;
  report_.reset();
  nanoseconds now = monotonicNow();
  owed_ = OwedReport{now, now + timeout};
  decoder_.awaitCursorReport(true);
  sink.write("\x1b[6n");
  awaitOwedReport();
  return std::exchange(report_, std::nullopt);
}

void InputPump::settle() {
  pump();
  lastByteAt_.reset();
  if (decoder_.pending()) deliver(decoder_.flushPending());
}

void InputPump::reportTakenElsewhere() {
  owed_.reset();
  decoder_.awaitCursorReport(false);
}

void InputPump::deliverBreak() {
  ++breaks_;
  if (sink_) sink_(keys::named(keys::Named::Break));
}

void InputPump::feedTyped(std::string bytes, const termios& settings) {
  if (!bytes.empty()) feed(bytes.data(), bytes.size(), &settings);
}

}  // namespace pc::host
