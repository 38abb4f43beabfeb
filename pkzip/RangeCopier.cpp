#include "pkzip/RangeCopier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "hostio/ReadWrite.h"

namespace pkzip {

namespace {

// Ranges waiting at most, besides the one being copied.
constexpr std::size_t mostWaiting = 8;
// The most one call to the kernel copies of a file not written back as it goes.
constexpr std::uint64_t wholeStep = std::uint64_t{1} << 30;
constexpr std::size_t chunkSize = 1u << 20;

}  // namespace

RangeCopier::RangeCopier(int to, std::uint64_t writeBackStep)
    : to_(to), writeBackStep_(writeBackStep) {
  try {
    thread_ = std::jthread([this] { work(); });
  } catch (const std::system_error&) {
    // no thread: copy() makes the ranges itself
  }
}

RangeCopier::~RangeCopier() {
  finish();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  waiting_.notify_all();
}

void RangeCopier::copy(int from, std::uint64_t offset, std::uint64_t at, std::uint64_t length) {
  if (!thread_.joinable()) {
    const int error = copyRange({from, offset, at, length});
    if (error != 0 && error_ == 0) error_ = error;
    return;
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return ranges_.size() <= mostWaiting; });
  ranges_.push_back({from, offset, at, length});
  lock.unlock();
  waiting_.notify_one();
}

int RangeCopier::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return ranges_.empty(); });
  return error_;
}

void RangeCopier::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    waiting_.wait(lock, [&] { return stopping_ || !ranges_.empty(); });
    if (ranges_.empty()) return;  // stopping, and nothing left
    const Range range = ranges_.front();
    const bool skip = error_ != 0;  // a copy failed: the archive is given up
    lock.unlock();
    const int error = skip ? 0 : copyRange(range);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    ranges_.pop_front();
    done_.notify_all();
  }
}

int RangeCopier::copyRange(const Range& range) const {
  auto in = static_cast<off_t>(range.offset);
  auto out = static_cast<off_t>(range.at);
  std::uint64_t length = range.length;
  const auto started = [&](off_t from, std::uint64_t size) {
    if (writeBackStep_ != 0) {
      ::sync_file_range(to_, from, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    }
  };
  const std::uint64_t step = writeBackStep_ != 0 ? writeBackStep_ : wholeStep;
  while (length > 0) {
    const off_t from = out;
    const ssize_t n = ::copy_file_range(range.from, &in, to_, &out,
                                        static_cast<std::size_t>(std::min(length, step)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // not to be done in the kernel here: copied below
    length -= static_cast<std::uint64_t>(n);
    started(from, static_cast<std::uint64_t>(n));
  }
  std::vector<unsigned char> chunk;
  while (length > 0) {
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, chunkSize)));
    int error = 0;
    if (hostio::readAt(range.from, chunk.data(), chunk.size(), static_cast<std::uint64_t>(in),
                       error) < chunk.size()) {
      return error != 0 ? error : EIO;  // the source ended early: it changed meanwhile
    }
    if (const int written =
            hostio::writeAt(to_, chunk.data(), chunk.size(), static_cast<std::uint64_t>(out));
        written != 0) {
      return written;
    }
    started(out, chunk.size());
    in += static_cast<off_t>(chunk.size());
    out += static_cast<off_t>(chunk.size());
    length -= chunk.size();
  }
  return 0;
}

}  // namespace pkzip
