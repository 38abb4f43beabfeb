/*
 * Decides whether a write still fits on a drive that has a limit. The first question counts the
 * drive's files; later ones rest on that figure, so each write that took place has to be reported
 * for the next answer to be right. A count that failed is not tried again.
 */
#include "dosfs/DriveSpace.h"

#include <sys/statvfs.h>

#include "contract/Expects.h"
#include "dosfs/MoveTemporary.h"

namespace dosfs {

DriveSpace::DriveSpace(const Drives& drives, char drive) : drives_(drives), drive_(drive) {
  KV_EXPECTS(drives.has(drive));
}

bool DriveSpace::fits(std::uint64_t adding, std::uint64_t replacing) {
  const auto limit = drives_.capacity(drive_);
  if (!limit) return true;
  if (!counted_) {
    used_ = drives_.usedBytes(drive_);
    counted_ = true;
  }
  if (!used_) return false;
  const std::uint64_t after = (*used_ >= replacing ? *used_ - replacing : 0) + adding;
  return after <= *limit && mediumHasRoom(drives_.root(drive_), adding);
}

void DriveSpace::added(std::uint64_t adding, std::uint64_t replacing) {
  // Before the first count there is nothing to adjust, as that count finds the file itself.
  if (!used_) return;
  *used_ = (*used_ >= replacing ? *used_ - replacing : 0) + adding;
}

void DriveSpace::sweepOnce(const std::string& directory) {
  if (swept_.insert(directory).second) removeStaleMoveTemporaries(directory);
}

bool mediumHasRoom(const std::string& directory, std::uint64_t size) {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) return true;
  // A file system that counts no blocks (some FUSE drivers) does not say.
  const std::uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (block == 0 || info.f_blocks == 0) return true;
  // Rounded up: 513 bytes in 512-byte blocks need 2.
  const std::uint64_t blocks = (size + block - 1) / block;
  return blocks <= static_cast<std::uint64_t>(info.f_bavail);
}

}  // namespace dosfs
