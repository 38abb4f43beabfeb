/*
 * Turns terminal bytes and break-pipe bytes into key events, and sleeps when there is nothing to
 * do. pump() takes in what is there, while waitUntil() brackets one ppoll() with two pumps. The
 * decoder keeps unfinished sequences between reads, and pendingSince_ times them so that a lone
 * Esc is delivered in the end. Cursor reports share the byte stream with the keys, so
 * queryCursor() simply waits until deliver() has stored one.
 */
#include "pc/host/InputPump.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "pc/Keys.h"

namespace pc::host {

using std::chrono::nanoseconds;

InputPump::InputPump(int input, int breakFd) : input_(input), breakFd_(breakFd) {}

void InputPump::deliver(std::vector<TerminalInput> inputs) {
  for (const TerminalInput& in : inputs) {
    if (const auto* key = std::get_if<KeyEvent>(&in)) {
      if (sink_) sink_(*key);
    } else {
      report_ = std::get<CursorReport>(in).at;
    }
  }
}

bool InputPump::readInput() {
  if (input_ < 0) return true;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(input_, buffer, sizeof buffer);
    if (n > 0) {
      deliver(decoder_.feed(BytesView(buffer, static_cast<std::size_t>(n))));
      // A short read means the input is drained; 600 waiting bytes come as 512, then 88, and the
      // loop ends.
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // 0 is "nothing yet" on a raw-mode terminal; poll() tells end of file apart.
    return n == 0;
  }
}

void InputPump::readBreaks(bool deliverThem) {
  if (breakFd_ < 0) return;
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(breakFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (deliverThem && sink_) {
      for (ssize_t i = 0; i < n; ++i) sink_(keys::named(keys::Named::Break));
    }
  }
}

void InputPump::lostInput() {
  // Cleared before the hook runs, so that later pumps skip the terminal; ppoll() ignores a
  // negative descriptor.
  input_ = -1;
  if (hangup_) {
    hangup_();
  } else {
    raise(SIGHUP);
  }
}

void InputPump::pump() {
  if (!readInput()) lostInput();
  if (decoder_.pending()) {
    nanoseconds now = monotonicNow();
    // The time runs from the first pump that finds the sequence unfinished, not from when its byte
    // arrived.
    if (!pendingSince_) pendingSince_ = now;
    if (now - *pendingSince_ >= TerminalKeyDecoder::escapeTimeout) {
      pendingSince_.reset();
      deliver(decoder_.flushPending());
    }
  } else {
    pendingSince_.reset();
  }
  readBreaks(true);
}

void InputPump::waitUntil(std::optional<nanoseconds> deadline) {
  beforeWait();
  pump();
  std::optional<nanoseconds> until = deadline;
  if (pendingSince_) {
    nanoseconds escDeadline = *pendingSince_ + TerminalKeyDecoder::escapeTimeout;
    // An unfinished sequence can shorten the sleep, even one without a deadline, so that the
    // closing pump can deliver it on time.
    if (!until || escDeadline < *until) until = escDeadline;
  }
  pollfd fds[2] = {{input_, POLLIN, 0}, {breakFd_, POLLIN, 0}};
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  if (until) {
    nanoseconds left = *until - monotonicNow();
    // ppoll() rejects a negative timeout, so a deadline already past becomes a mere check.
    if (left < nanoseconds(0)) left = nanoseconds(0);
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    timeoutPointer = &timeout;
  }
  if (input_ < 0 && breakFd_ < 0 && !timeoutPointer) return;  // nothing could ever wake us
  int ready = ::ppoll(fds, 2, timeoutPointer, nullptr);
  // A hang-up with data still readable is left to the branch below, so that the last bytes are not
  // lost.
  if (ready > 0 && input_ >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
      !(fds[0].revents & POLLIN)) {
    lostInput();
  } else if (ready > 0 && input_ >= 0 && (fds[0].revents & POLLIN)) {
    // Readable with nothing to read is the end of the input.
    char probe;
    // One byte is enough to tell the cases apart; the decoder keeps it, and the closing pump()
    // reads the rest of its sequence.
    ssize_t n = ::read(input_, &probe, 1);
    if (n == 1) {
      deliver(decoder_.feed(BytesView(&probe, 1)));
    } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      lostInput();
    }
  }
  pump();
}

std::optional<Position> InputPump::queryCursor(TerminalSink& sink, nanoseconds timeout) {
  // An answer left from before must not satisfy this query. Without an answer in time the result
  // is empty.
  report_.reset();
  decoder_.awaitCursorReport(true);
  sink.write("\x1b[6n");
  nanoseconds deadline = monotonicNow() + timeout;
  while (!report_ && monotonicNow() < deadline) waitUntil(deadline);
  decoder_.awaitCursorReport(false);
  std::optional<Position> r = report_;
  report_.reset();
  return r;
}

void InputPump::settle() {
  pump();
  pendingSince_.reset();
  if (decoder_.pending()) deliver(decoder_.flushPending());
}

void InputPump::discardBreaks() {
  readBreaks(false);
}

}  // namespace pc::host
