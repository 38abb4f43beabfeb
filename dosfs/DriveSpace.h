#pragma once
// The room left on a drive across the writes of one command: the floppy's files are
// counted once, then kept up to date as files are added, so that a command writing n
// files reads the drive once, not n times.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "dosfs/Drives.h"

namespace dosfs {

class DriveSpace {
 public:
  // Pre: drives.has(drive). drives must outlive this.
  DriveSpace(const Drives& drives, char drive);

  char drive() const { return drive_; }
  const Drives& drives() const { return drives_; }

  // Whether writing adding bytes, while replacing a file of replacing bytes, keeps
  // the drive within its capacity and within the room its file system reports (the
  // new file is written before the one it replaces goes, so the medium must hold it
  // whole). Always true on a drive without a limit; false when the floppy's files
  // cannot be counted.
  bool fits(std::uint64_t adding, std::uint64_t replacing);
  // Records a write that fits allowed and that took place.
  void added(std::uint64_t adding, std::uint64_t replacing);

  // Removes the stale move temporaries in directory, once per directory however
  // often it is asked.
  void sweepOnce(const std::string& directory);

 private:
  const Drives& drives_;
  char drive_;
  std::optional<std::uint64_t> used_;  // the files' bytes, once counted
  bool counted_ = false;
  std::set<std::string> swept_;
};

// Whether the file system holding directory has room for a file of size bytes,
// rounded up to its blocks. True when the file system does not say (it cannot be
// asked, or reports no blocks at all, as some FUSE drivers do).
bool mediumHasRoom(const std::string& directory, std::uint64_t size);

}  // namespace dosfs
