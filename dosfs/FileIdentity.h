#pragma once
// What tells one version of a file from another without reading it: device, inode,
// size, and the modification and status-change times. A file replaced by a rename is
// another inode; one rewritten in place has new times (at the file system's clock
// granularity, so a cache that trusts it should hold the file open, which keeps its
// inode from being reused, or accept that granularity).

#include <sys/stat.h>

namespace dosfs {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  long changedSeconds = 0;
  long changedNanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{info.st_dev,         info.st_ino,          info.st_size,
                      info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
                      info.st_ctim.tv_nsec};
}

}  // namespace dosfs
