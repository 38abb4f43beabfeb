#pragma once
// One run at a time on a drive: an exclusive lock held for a whole run, keyed by the
// drive's host folder. The lock file lives beside no medium (under /run/lock, else
// $XDG_RUNTIME_DIR, else the temporary directory), since the medium is swapped during
// the run. The kernel drops the lock when its holder dies, so a lock file left by a
// killed run never blocks the next one, and the programs a run starts do not hold it.
// A run that ends removes its lock file (the wizard on a fatal signal too, by the
// path() it hands to its signal guard).

#include <optional>
#include <string>
#include <utility>

#include "hostio/Fd.h"

namespace dosfs {

// The run that holds a lock: its process id (0 when it cannot be told) and its
// command line ("KVBACK10", words separated by blanks; empty when unreadable).
struct LockHolder {
  long pid = 0;
  std::string command;
};

class DriveLock {
 public:
  // Takes the lock of the drive whose folder is root (absolute, links resolved), in
  // lockDirectory. Result: nullopt when another run holds it, holder then says which.
  // Throws DriveError when the lock file cannot be made or locked.
  static std::optional<DriveLock> take(const std::string& root, const std::string& lockDirectory,
                                       LockHolder& holder);
  // /run/lock when it is a directory this process may write, else $XDG_RUNTIME_DIR
  // when set to one, else $TMPDIR or /tmp.
  static std::string defaultDirectory();
  // The lock file's name for root: the path spelled into one file name, one name for
  // each path.
  static std::string fileName(const std::string& root);

  // Lets go of the lock and removes its file.
  ~DriveLock();
  DriveLock(DriveLock&& other) noexcept = default;
  DriveLock& operator=(DriveLock&& other) noexcept;

  const std::string& path() const { return path_; }

 private:
  DriveLock(hostio::Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  hostio::Fd fd_;  // holds the lock while open; not inherited by programs started
  std::string path_;
};

// "process 1234 (KVBACK10)", "process 1234", or "another process".
std::string describe(const LockHolder& holder);

}  // namespace dosfs
