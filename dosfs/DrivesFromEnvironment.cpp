/*
 * Builds the drive map, then rejects it if a root is no directory or a floppy overlaps another
 * drive.
 */
#include "dosfs/DrivesFromEnvironment.h"

#include <cstdlib>

#include "dosfs/DriveOverlap.h"

namespace dosfs {

Drives drivesFromEnvironment() {
  const char* map = std::getenv("KVDOS_DRIVES");
  Drives drives = Drives::parse(map != nullptr ? map : "C=/");
  drives.requireDirectories();
  requireFloppiesApart(drives, "KVDOS_DRIVES");
  return drives;
}

}  // namespace dosfs
