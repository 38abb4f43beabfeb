#include "command/MoveBatch.h"

#include <cerrno>

#include "hostio/Path.h"

namespace command {

namespace {

// A batch settles after this many files, or once its first file has waited this
// long, so that the outcome lines keep coming while a floppy is slow.
constexpr std::size_t batchFiles = 64;
constexpr std::chrono::milliseconds batchWait{500};

}  // namespace

MoveResult MoveBatch::place(char sourceDrive, const std::string& source, const std::string& target,
                            ReadBack readBack) {
  bool copied = false;
  const MoveResult result =
      placeFile(sourceDrive, source, targetSpace_, target, readBack, copied, operations_);
  if (result.outcome != MoveOutcome::Moved) return result;
  if (placed_.empty()) started_ = std::chrono::steady_clock::now();
  placed_.push_back({source, copied});
  if (copied) targetDirectories_.insert(hostio::parentOf(target));
  return result;
}

bool MoveBatch::due() const {
  return placed_.size() >= batchFiles ||
         (!placed_.empty() && std::chrono::steady_clock::now() - started_ >= batchWait);
}

std::vector<MoveResult> MoveBatch::settle() {
  // A copy's name that may not be on disk keeps its source.
  bool flushed = true;
  int error = 0;
  for (const std::string& directory : targetDirectories_) {
    if (!flushDirectory(directory, operations_)) {
      flushed = false;
      error = errno;
    }
  }
  targetDirectories_.clear();
  std::vector<MoveResult> outcomes;
  for (const Placed& file : placed_) {
    if (!file.copied) {
      outcomes.push_back({});
    } else if (!flushed) {
      outcomes.push_back({MoveOutcome::SourceKept, error});
    } else {
      outcomes.push_back(removeSource(file.source, operations_));
      if (outcomes.back().outcome == MoveOutcome::Moved) {
        sourceDirectories_.insert(hostio::parentOf(file.source));
      }
    }
  }
  placed_.clear();
  return outcomes;
}

void MoveBatch::finish() {
  for (const std::string& directory : sourceDirectories_) flushDirectory(directory, operations_);
  sourceDirectories_.clear();
}

}  // namespace command
