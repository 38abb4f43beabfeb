/*
 * Examines single directories with statx or stat, and looks up paths and devices in a parsed copy
 * of the kernel's mount list. MountTable::read opens the list and hands it to parse, which undoes
 * the escapes and keeps the mounts in listed order; both lookups depend on that order to let a
 * later mount win. A table is a snapshot that misses later mounts, whereas isMountPoint asks
 * afresh.
 */
#include "dosfs/MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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
    // Three characters must follow the backslash: in "a\040" it is at 1 and 1 + 3 < 5 holds.
    // Anything else is copied unchanged.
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
    // The mask says the kernel reports this attribute, so a clear bit here really means no mount
    // root.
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
  // The root's ".." is itself, so equal inodes on one device mean "/".
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

std::optional<MountTable> MountTable::read() {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return std::nullopt;
  return parse(table);
}

// id parent major:minor root mount-point options [optional fields...] - type source
// super-options
MountTable MountTable::parse(std::istream& lines) {
  MountTable mounts;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Mount mount;
    std::string id, parent, root, mountPoint, options;
    if (!(fields >> id >> parent >> mount.device >> root >> mountPoint >> options)) continue;
    mount.root = unescaped(root);
    mount.mountPoint = unescaped(mountPoint);
    std::string field;
    // The number of optional fields varies, so only the "-" tells where the type follows.
    while (fields >> field && field != "-") {
    }
    std::string source;
    fields >> mount.fileSystem.type >> source >> mount.fileSystem.options;
    mounts.mounts_.push_back(std::move(mount));
  }
  return mounts;
}

std::optional<MountTable::FileSystem> MountTable::fileSystemOn(dev_t device) const {
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
    if (mount->device == number) return mount->fileSystem;
  }
  return std::nullopt;
}

std::optional<std::string> MountTable::pathInFileSystem(const std::string& directory) const {
  KV_EXPECTS(!directory.empty() && directory.front() == '/');
  const Mount* holder = nullptr;
  for (const Mount& mount : mounts_) {
    if (!hostio::isWithin(directory, mount.mountPoint)) continue;
    // The longest mount point wins; >= lets a later mount on the same point replace the earlier
    // one.
    if (holder == nullptr || mount.mountPoint.size() >= holder->mountPoint.size()) holder = &mount;
  }
  if (holder == nullptr) return std::nullopt;
  // Cutting "/mnt/kv" from "/mnt/kv/DATA" leaves "/DATA", but cutting "/" would lose the leading
  // slash.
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
