/*
 * Reads steps one at a time and holds the current one until it is passed over or given, so a
 * ready() that meets an undecided check loses no step.
 */
#include "pkzip/FilesToDeflate.h"

#include "hostio/Path.h"

namespace pkzip {

bool FilesToDeflate::advance(bool wait) {
  std::string record;
  for (;;) {
    if (!held_) {
      if (ended_ || !steps_.next(record)) {
        ended_ = true;
        return false;
      }
      held_ = decodeStep(record);
      ++sequence_;
    }
    if (!held_->hasFile) {
      held_.reset();
      continue;
    }
    if (check_ == nullptr) return found_ = true;
    // sequence_ is already past the held step: the first step is asked about as 0.
    std::optional<bool> kept = check_->heldNow(sequence_ - 1, *held_);
    if (!kept && !wait) return false;
    if (!kept) kept = check_->holds(sequence_ - 1, *held_);
    if (!*kept) return found_ = true;
    held_.reset();
  }
}

bool FilesToDeflate::next(std::string& path, std::uint64_t& size) {
  if (!found_ && !advance(true)) return false;
  path = hostio::pathIn(directory_, held_->file.name);
  size = held_->file.size;
  held_.reset();
  found_ = false;
  return true;
}

bool FilesToDeflate::ready() {
  // advance(false) is also false at the end of the steps, where next() need not wait.
  return found_ || ended_ || advance(false) || ended_;
}

}  // namespace pkzip
