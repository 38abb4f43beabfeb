#include "pkzip/RangeCopier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "hostio/ReadWrite.h"
#include "pkzip/Cores.h"

namespace pkzip {

namespace {

// One thread: copies into one file wait for each other on its lock (measured: four
// threads spent a third of their time spinning on it and copied no faster).
constexpr unsigned copierThreads = 1;
// Ranges waiting at most, besides the ones being copied.
constexpr std::size_t mostWaiting = 8;
// Each call to the kernel copies this much at most, so that the writing to the
// disk is started a step at a time.
constexpr std::uint64_t step = 8u << 20;
constexpr std::size_t chunkSize = 1u << 20;

}  // namespace

RangeCopier::RangeCopier(int to, bool writeBack) : to_(to), writeBack_(writeBack) {
  const unsigned threads = std::min(workerThreads(), copierThreads);
  try {
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // fewer threads: copy() makes the ranges itself when none started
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
  if (threads_.empty()) {
    std::vector<unsigned char> chunk;
    const int error = copyRange({from, offset, at, length}, chunk);
    if (error != 0 && error_ == 0) error_ = error;
    return;
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return ranges_.size() < mostWaiting; });
  ranges_.push_back({from, offset, at, length});
  lock.unlock();
  waiting_.notify_one();
}

int RangeCopier::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return ranges_.empty() && busy_ == 0; });
  return error_;
}

void RangeCopier::work() {
  std::vector<unsigned char> chunk;
  std::unique_lock lock(mutex_);
  for (;;) {
    waiting_.wait(lock, [&] { return stopping_ || !ranges_.empty(); });
    if (ranges_.empty()) return;  // stopping, and nothing left
    const Range range = ranges_.front();
    ranges_.pop_front();
    ++busy_;
    const bool skip = error_ != 0;  // a copy failed: the archive is given up
    lock.unlock();
    done_.notify_all();
    const int error = skip ? 0 : copyRange(range, chunk);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    --busy_;
    if (ranges_.empty() && busy_ == 0) done_.notify_all();
  }
}

int RangeCopier::copyRange(const Range& range, std::vector<unsigned char>& chunk) const {
  auto in = static_cast<off_t>(range.offset);
  auto out = static_cast<off_t>(range.at);
  std::uint64_t length = range.length;
  const auto started = [&](off_t from, std::uint64_t size) {
    if (writeBack_) {
      ::sync_file_range(to_, from, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    }
  };
  while (length > 0) {
    const off_t from = out;
    const ssize_t n = ::copy_file_range(range.from, &in, to_, &out,
                                        static_cast<std::size_t>(std::min(length, step)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // not to be done in the kernel here: copied below
    length -= static_cast<std::uint64_t>(n);
    started(from, static_cast<std::uint64_t>(n));
  }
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
