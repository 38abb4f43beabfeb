/*
 * Asks the kernel through isMountPoint on every call, keeping no result.
 */
#include "dosfs/MountCheck.h"

#include "dosfs/MountTable.h"

namespace dosfs {

bool MountCheck::mounted(const std::string& root) const {
  return isMountPoint(root);
}

}  // namespace dosfs
