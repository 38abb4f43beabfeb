#include "dosfs/MoveTemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dosfs/RegularFiles.h"

namespace dosfs {

namespace {

constexpr std::string_view prefix = ".kvmove-";

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An open, locked descriptor of path when it is a stale temporary that path still
// names; -1 otherwise. The caller closes it.
int lockStale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {
  }, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
      !S_ISREG(opened.st_mode) || ::lstat(path.c_str(), &named) != 0 || !sameInode(opened, named)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool isMoveTemporary(std::string_view name) {
  return name.starts_with(prefix);
}

int createMoveTemporary(const std::string& directory, std::string& path) {
  // A sweep may find the new file in the moment before it is locked and remove it;
  // then the name no longer leads to the locked file, and a fresh one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string candidate = pathIn(directory, std::string(prefix) + "XXXXXX");
    const int fd = ::mkostemp(candidate.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {
    }, named{};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
        ::lstat(candidate.c_str(), &named) == 0 && sameInode(opened, named)) {
      path = std::move(candidate);
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool isStaleMoveTemporary(const std::string& path) {
  const int fd = lockStale(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void removeStaleMoveTemporaries(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isMoveTemporary(entry->d_name)) continue;
    const std::string path = pathIn(directory, entry->d_name);
    // Unlinked while locked: a move that starts now cannot be using this file.
    if (const int fd = lockStale(path); fd >= 0) {
      ::unlink(path.c_str());
      ::close(fd);
    }
  }
  ::closedir(dir);
}

}  // namespace dosfs
