#pragma once
// Copies ranges of files into one file on a thread of its own, so that the kernel's
// copies of long runs of kept entries go on while the archive's writer goes on past
// them. One thread: copies into one file wait for each other on its lock (measured:
// four threads spent a third of their time spinning on it and copied no faster).
// Each range lands at its own offset; the first error number is kept. A range may
// only be given while its source stays open until the next finish().

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace pkzip {

class RangeCopier {
 public:
  // to: the file the ranges go into. writeBackStep: when not 0, the kernel copies at
  // most this much at a time and each step's writing to the disk is started as soon
  // as it is copied.
  RangeCopier(int to, std::uint64_t writeBackStep);
  ~RangeCopier();  // waits for the ranges given
  RangeCopier(const RangeCopier&) = delete;
  RangeCopier& operator=(const RangeCopier&) = delete;

  // Copies length bytes of from at offset to the file at at. Waits while many
  // ranges are still to be copied.
  void copy(int from, std::uint64_t offset, std::uint64_t at, std::uint64_t length);
  // Waits until every range given is copied; the first error number, 0 if none.
  int finish();

 private:
  struct Range {
    int from = -1;
    std::uint64_t offset = 0;
    std::uint64_t at = 0;
    std::uint64_t length = 0;
  };

  void work();
  // 0 or the errno of the copy.
  int copyRange(const Range& range) const;

  int to_;
  std::uint64_t writeBackStep_;
  std::mutex mutex_;
  std::condition_variable waiting_;  // the thread waits for a range
  std::condition_variable done_;     // copy and finish wait for room or the end
  std::deque<Range> ranges_;         // the front one is being copied, the rest wait
  int error_ = 0;
  bool stopping_ = false;
  std::jthread thread_;  // last: joined before the rest goes; none if it could not start
};

}  // namespace pkzip
