#include "dosfs/MoveTemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>

#include "dosfs/RegularFiles.h"

namespace dosfs {

namespace {

// "~KV" and five letters or digits, extension "$$$": a valid 8.3 name, so that a
// file system without long names (a FAT floppy) can hold it. Earlier versions
// named their temporaries ".kvmove-XXXXXX"; such leftovers are still known.
constexpr std::string_view shortPrefix = "~KV";
constexpr std::string_view shortExtension = ".$$$";
constexpr std::size_t randomLetters = 5;
constexpr std::string_view legacyPrefix = ".kvmove-";

bool isShortTemporary(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto letters = upper.begin() + static_cast<std::ptrdiff_t>(shortPrefix.size());
  return upper.size() == shortPrefix.size() + randomLetters + shortExtension.size() &&
         upper.starts_with(shortPrefix) && upper.ends_with(shortExtension) &&
         std::all_of(letters, letters + randomLetters,
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A fresh candidate name: five random upper-case letters or digits.
std::string candidateName() {
  static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string name(shortPrefix);
  for (std::size_t i = 0; i < randomLetters; ++i) name += alphabet[pick(random)];
  return name + std::string(shortExtension);
}

TemporaryCreated temporaryCreated = nullptr;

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
  return name.starts_with(legacyPrefix) || isShortTemporary(name);
}

int createMoveTemporary(const std::string& directory, std::string& path) {
  // A sweep may find the new file in the moment before it is locked and remove it;
  // then the name no longer leads to the locked file, and a fresh one is made.
  // A name taken by another file is tried again with new letters.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate = pathIn(directory, candidateName());
    const int fd =
        ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (temporaryCreated != nullptr) temporaryCreated(candidate);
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

void setTemporaryCreatedForTesting(TemporaryCreated hook) {
  temporaryCreated = hook;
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
