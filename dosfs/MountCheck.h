#pragma once
// Whether a drive that is the mount point of its medium still has a file system
// mounted there. Without one its folder is the bare directory on the disk beneath:
// the drive is not ready, and nothing may be written to, deleted on or listed there.

#include <string>

#include "dosfs/Drives.h"

namespace dosfs {

class MountCheck {
 public:
  virtual ~MountCheck() = default;

  // Whether a file system is mounted at root (an absolute path, links resolved).
  virtual bool mounted(const std::string& root) const;

  // A drive that is no mount point is always ready; one that is, only while its
  // medium is mounted. Asked afresh every time: a medium may be taken out, or
  // swapped for another, at any moment. Pre: drives.has(drive).
  bool ready(const Drives& drives, char drive) const {
    return !drives.mountPoint(drive) || mounted(drives.root(drive));
  }
};

}  // namespace dosfs
