#pragma once
// Where a directory sits among the host's mounted file systems: whether it is a
// mount point, and its path inside the file system that holds it, so that a bind
// mount is known for the folder it shows.

#include <optional>
#include <string>

namespace dosfs {

// Whether the directory (an absolute path with links resolved) is the root of a
// mount. Unknown (it cannot be examined) counts as not mounted.
bool isMountPoint(const std::string& directory);

// The directory's path inside its file system: for a bind mount of /srv/bbs/KV at
// /mnt/kv, "/mnt/kv/DATA" is "/srv/bbs/KV/DATA" (on a root file system mounted at
// "/"). nullopt when the mount table cannot be read. Pre: an absolute path with
// links resolved.
std::optional<std::string> pathInFileSystem(const std::string& directory);

}  // namespace dosfs
