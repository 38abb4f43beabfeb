#pragma once
// Many files moved onto one drive so that a crash at any moment leaves each of them
// at its target, at its source or at both, at the cost of few directory flushes.

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "command/FileTransfer.h"

namespace command {

// The copies are placed one at a time (written, flushed, read back, renamed), and
// their sources removed in batches: each batch's target directories are flushed once,
// which makes every copy's name in it durable, before the first of its sources is
// removed. Only then can a removal reach the disk (a directory may be written back
// at any moment after its change). The directories the sources left are flushed
// once, at finish(): until then a crash may leave a file in both places, never in
// neither.
class MoveBatch {
 public:
  // operations: the calls the moves make and the tell of their steps, borrowed.
  MoveBatch(dosfs::DriveSpace& targetSpace, const MoveOperations& operations)
      : targetSpace_(targetSpace), operations_(operations) {}
  MoveBatch(const MoveBatch&) = delete;
  MoveBatch& operator=(const MoveBatch&) = delete;

  // Puts source's file at target, as placeFile. Moved: the file joins the batch and
  // its outcome comes from settle(). Any other outcome: the file is not in the batch.
  MoveResult place(char sourceDrive, const std::string& source, const std::string& target,
                   ReadBack readBack);
  // Whether the batch should be settled now: it is large enough, or old enough that
  // its files' outcomes should be seen.
  bool due() const;
  // Flushes the batch's target directories and removes its sources. Result: the
  // outcome of each file placed since the last settle, in the order placed (Moved,
  // or SourceKept when a flush or a removal failed).
  std::vector<MoveResult> settle();
  // Flushes the directories sources were removed from, once each.
  void finish();

 private:
  struct Placed {
    std::string source;
    bool copied = false;
  };

  dosfs::DriveSpace& targetSpace_;
  const MoveOperations& operations_;
  std::vector<Placed> placed_;
  std::set<std::string> targetDirectories_;  // of the batch's copies
  std::set<std::string> sourceDirectories_;  // that sources have left
  std::chrono::steady_clock::time_point started_;
};

}  // namespace command
