#pragma once
// The drives a launch runs with, as the KVDOS_DRIVES value the programs read.

#include <string>
#include <vector>

#include "dosfs/Drives.h"
#include "kvdos/LaunchRequest.h"

namespace kvdos {

struct DriveMap {
  std::string variable;  // "A@=/media/floppy;C=/srv/bbs;Z=/usr/libexec/kvdos"
  dosfs::Drives drives;  // the same map as the programs will read it
};

// The requested drives, C: the current directory unless requested, and Z: the
// stand-ins. Throws LaunchError when a requested folder does not exist, is not a
// directory, cannot be written into a drive map (its path holds ';' or ends in a
// blank), is a --floppy folder with nothing mounted at it, or is a floppy drive that
// overlaps another drive.
DriveMap buildDriveMap(const std::vector<DriveRequest>& requested,
                       const std::string& currentDirectory, const std::string& standIns);

}  // namespace kvdos
