#pragma once
// Where a directory sits among the host's mounted file systems: whether it is a
// mount point, and its path inside the file system that holds it, so that a bind
// mount is known for the folder it shows.

#include <sys/types.h>

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace dosfs {

// How a mount point is told: by the kernel's mount-root attribute where the kernel
// knows it (Linux 5.8 and later), else by the directory lying on another device than
// its parent (which misses a bind mount within one file system); or by the device
// alone, as on an older kernel.
enum class MountTest { Attribute, Device };

// Whether the directory (an absolute path with links resolved) is the root of a
// mount. Unknown (it cannot be examined) counts as not mounted.
bool isMountPoint(const std::string& directory, MountTest test = MountTest::Attribute);

// The host's mount table (/proc/self/mountinfo), read once for several lookups.
class MountTable {
 public:
  // nullopt when the table cannot be read.
  static std::optional<MountTable> read();
  // The table in mountinfo's form, one mount a line.
  static MountTable parse(std::istream& lines);

  // The directory's path inside its file system: for a bind mount of /srv/bbs/KV at
  // /mnt/kv, "/mnt/kv/DATA" is "/srv/bbs/KV/DATA" (on a root file system mounted at
  // "/"). nullopt when no mount holds it. Pre: an absolute path with links resolved.
  std::optional<std::string> pathInFileSystem(const std::string& directory) const;

  // The type and the options of the file system on a device, as its last mount
  // gives them.
  struct FileSystem {
    std::string type;     // "ext4"
    std::string options;  // the file system's own, "rw,discard"
  };
  // nullopt when no mount is of that device.
  std::optional<FileSystem> fileSystemOn(dev_t device) const;

 private:
  struct Mount {
    std::string root;        // the mounted directory's path inside its file system
    std::string mountPoint;  // where it is mounted
    std::string device;      // "major:minor"
    FileSystem fileSystem;
  };
  std::vector<Mount> mounts_;  // as the kernel lists them: a later one covers an earlier
};

// MountTable::pathInFileSystem with the table read for this one lookup; nullopt also
// when the table cannot be read.
std::optional<std::string> pathInFileSystem(const std::string& directory);

}  // namespace dosfs
