#pragma once
// Finding the host file or directory a DOS path names.

#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/DriveSessionState.h"
#include "dosfs/Drives.h"
#include "dosfs/MountCheck.h"
#include "pc/Types.h"

namespace dosfs {

struct ResolvedPath {
  // 0: found. fileNotFound: everything but the last name was found; names and
  // hostPath then say where the last one would be (with its name as written).
  // pathNotFound: a directory on the way is missing, or the path is malformed, or it
  // climbs above the root. accessDenied: a directory on the way cannot be searched.
  // invalidDrive: the drive is not mapped. driveNotReady: its root directory is
  // missing, or it is a mount point with nothing mounted (no disk). readFault: the host reported an
  // I/O error (hostError).
  std::uint16_t error = 0;
  int hostError = 0;  // errno behind readFault
  char drive = 0;
  std::vector<pc::Bytes> names;  // below the drive's root, host spelling
  std::string hostPath;

  bool found() const { return error == 0; }
  // Found, or only the last name is missing: a file could be made at hostPath.
  bool placeable() const { return error == 0 || error == pc::dosError::fileNotFound; }
};

// Resolves text relative to state's current drive and that drive's current
// directory. Each name is matched exactly first, then ignoring the case of ASCII
// letters (the first such match in byte order when there are several). "." stays,
// ".." goes up one and never above the root. An empty path names the current
// directory. mounts tells whether a mount-point drive holds its medium.
ResolvedPath resolveDosPath(const Drives& drives, const DriveState& state, pc::BytesView text,
                            const MountCheck& mounts);
// The same with the host's mount table.
ResolvedPath resolveDosPath(const Drives& drives, const DriveState& state, pc::BytesView text);

}  // namespace dosfs
