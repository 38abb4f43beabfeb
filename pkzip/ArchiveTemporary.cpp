#include "pkzip/ArchiveTemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "dosfs/MoveTemporary.h"
#include "dosfs/RegularFiles.h"

namespace pkzip {

namespace {

constexpr std::size_t randomLetters = 6;  // as mkostemp makes them
constexpr std::string_view oldMovePrefix = ".kvmove-";

bool letters(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + randomLetters && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A move's temporary as moves make them: the short names, or the ".kvmove-" and six
// letters of earlier versions (a longer name after that prefix is a file of its own).
bool isMoveTemporaryName(std::string_view name) {
  return name.starts_with(oldMovePrefix) ? letters(name, oldMovePrefix)
                                         : dosfs::isMoveTemporary(name);
}

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An open descriptor of the regular file that path still names, locked when it can
// be: -1 when path names no regular file. locked tells whether the lock was had.
int openAndTryLock(const std::string& path, bool& locked) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {
  }, named{};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || ::lstat(path.c_str(), &named) != 0 ||
      !sameInode(opened, named)) {
    ::close(fd);
    return -1;
  }
  locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  return fd;
}

}  // namespace

bool isArchiveTemporaryName(std::string_view name) {
  return letters(name, temporaryPrefix);
}

int createArchiveTemporary(const std::string& directory, std::string& path) {
  // A sweep may find the new file in the moment before it is locked and remove it;
  // then the name no longer leads to the locked file, and a fresh one is made.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate = dosfs::pathIn(directory, std::string(temporaryPrefix) + "XXXXXX");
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

TemporaryState temporaryState(const std::string& path, std::string_view name) {
  if (!isArchiveTemporaryName(name) && !isMoveTemporaryName(name)) return TemporaryState::notOne;
  bool locked = false;
  const int fd = openAndTryLock(path, locked);
  if (fd < 0) return TemporaryState::notOne;
  ::close(fd);
  return locked ? TemporaryState::stale : TemporaryState::live;
}

void removeStaleArchiveTemporaries(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isArchiveTemporaryName(entry->d_name)) continue;
    const std::string path = dosfs::pathIn(directory, entry->d_name);
    bool locked = false;
    // Unlinked while locked: a run that starts now cannot be using this file.
    if (const int fd = openAndTryLock(path, locked); fd >= 0) {
      if (locked) ::unlink(path.c_str());
      ::close(fd);
    }
  }
  ::closedir(dir);
}

}  // namespace pkzip
