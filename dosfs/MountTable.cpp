#include "dosfs/MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "contract/Expects.h"
#include "hostio/Path.h"

namespace dosfs {

namespace {

// A mountinfo field with its octal escapes (\040 for a blank) undone.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        text += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

}  // namespace

bool isMountPoint(const std::string& directory, MountTest test) {
  struct statx info {};
  if (test == MountTest::Attribute &&
      ::statx(AT_FDCWD, directory.c_str(), AT_NO_AUTOMOUNT, STATX_INO, &info) == 0 &&
      (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  // Kernels before 5.8: a mount point is on another device than its parent, or is
  // the root itself.
  struct stat self {
  }, parent{};
  if (::stat(directory.c_str(), &self) != 0 ||
      ::stat(hostio::pathIn(directory, "..").c_str(), &parent) != 0) {
    return false;
  }
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

std::optional<MountTable> MountTable::read() {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return std::nullopt;
  MountTable mounts;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (fields >> id >> parent >> device >> root >> mountPoint) {
      mounts.mounts_.push_back({unescaped(root), unescaped(mountPoint)});
    }
  }
  return mounts;
}

std::optional<std::string> MountTable::pathInFileSystem(const std::string& directory) const {
  KV_EXPECTS(!directory.empty() && directory.front() == '/');
  const Mount* holder = nullptr;
  for (const Mount& mount : mounts_) {
    if (!hostio::isWithin(directory, mount.mountPoint)) continue;
    if (holder == nullptr || mount.mountPoint.size() >= holder->mountPoint.size()) holder = &mount;
  }
  if (holder == nullptr) return std::nullopt;
  const std::string rest =
      holder->mountPoint == "/" ? directory : directory.substr(holder->mountPoint.size());
  return hostio::normalJoin(holder->root, rest);
}

std::optional<std::string> pathInFileSystem(const std::string& directory) {
  const auto mounts = MountTable::read();
  if (!mounts) return std::nullopt;
  return mounts->pathInFileSystem(directory);
}

}  // namespace dosfs
