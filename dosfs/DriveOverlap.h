#pragma once
// A floppy drive is a disk of its own: the clearing pass deletes every file on it,
// so it must not be, hold or lie within a folder of another mapped drive.

#include <optional>
#include <string>

#include "dosfs/Drives.h"

namespace dosfs {

struct DriveOverlap {
  enum class Kind { Same, Holds, Inside };
  char floppy = 0;  // the floppy drive's letter
  char other = 0;   // the drive it overlaps
  Kind kind = Kind::Same;
};

// The first overlap of a mapped floppy drive (A:, B:) with any other mapped drive.
// Folders are compared by their real paths, by device and inode, and by their paths
// inside their file systems, so links and bind mounts count. A floppy folder inside
// another drive's folder is apart from it only when a file system of its own (a disk
// or stick) is mounted at that very folder. Pre: every root exists.
std::optional<DriveOverlap> findFloppyOverlap(const Drives& drives);

// "drive A: (/srv/bbs) is the same folder as drive C: (/srv/bbs); a floppy drive
// must be ...": one line for the sysop.
std::string describe(const DriveOverlap& overlap, const Drives& drives);

// Throws DriveError naming the first overlap, with prefix before it ("KVDOS_DRIVES").
void requireFloppiesApart(const Drives& drives, const std::string& prefix);

}  // namespace dosfs
