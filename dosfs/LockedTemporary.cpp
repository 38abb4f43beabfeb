#include "dosfs/LockedTemporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "hostio/Directory.h"
#include "hostio/Fd.h"
#include "hostio/Path.h"

namespace dosfs {

namespace {

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is the regular file that path still names.
bool stillNamed(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
         ::lstat(path.c_str(), &named) == 0 && sameInode(opened, named);
}

// An open descriptor of the regular file path names, locked when locked says so;
// invalid when path names no regular file.
hostio::Fd openAndTryLock(const std::string& path, bool& locked) {
  hostio::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || !stillNamed(fd.get(), path)) return {};
  locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  return fd;
}

}  // namespace

std::string randomLetters(std::size_t count, std::string_view alphabet) {
  static std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += alphabet[pick(random)];
  return letters;
}

int createLockedTemporary(const std::string& directory, const TemporaryNames& names,
                          std::string& path, const TemporaryCreated& created) {
  // A sweep may find the new file in the moment before it is locked and remove it;
  // then the name no longer leads to the locked file, and a fresh one is made.
  // A name taken by another file is tried again with new letters.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate = hostio::pathIn(directory, names.fresh());
    hostio::Fd fd(
        ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno == EEXIST) continue;
    if (!fd.valid()) return -1;
    if (created) created(candidate);
    if (::flock(fd.get(), LOCK_EX) == 0 && stillNamed(fd.get(), candidate)) {
      path = std::move(candidate);
      return fd.release();
    }
  }
  errno = EAGAIN;
  return -1;
}

TemporaryState lockStateOf(const std::string& path) {
  bool locked = false;
  const hostio::Fd fd = openAndTryLock(path, locked);
  if (!fd.valid()) return TemporaryState::notOne;
  return locked ? TemporaryState::stale : TemporaryState::live;
}

void removeStaleTemporaries(const std::string& directory, const TemporaryNames& names) {
  hostio::Directory dir(directory);
  while (const char* name = dir.next()) {
    if (!names.isOne(name)) continue;
    const std::string path = hostio::pathIn(directory, name);
    bool locked = false;
    // Unlinked while locked: a run that starts now cannot be using this file.
    if (const hostio::Fd fd = openAndTryLock(path, locked); fd.valid() && locked) {
      ::unlink(path.c_str());
    }
  }
}

}  // namespace dosfs
