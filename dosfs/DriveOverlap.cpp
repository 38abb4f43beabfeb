#include "dosfs/DriveOverlap.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "dosfs/DriveError.h"
#include "dosfs/MountTable.h"
#include "hostio/Path.h"

namespace dosfs {

namespace {

// A drive's folder as the host knows it.
struct Folder {
  std::string realPath;
  dev_t device = 0;
  ino_t inode = 0;
  std::optional<std::string> inFileSystem;  // its path inside its file system
};

std::optional<Folder> folderOf(const std::string& root, const std::optional<MountTable>& mounts) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr),
                                                         &std::free);
  struct stat info {};
  if (!real || ::stat(real.get(), &info) != 0) return std::nullopt;
  return Folder{real.get(), info.st_dev, info.st_ino,
                mounts ? mounts->pathInFileSystem(real.get()) : std::nullopt};
}

// Whether inner lies within outer (or is it) inside one file system.
bool withinOnDevice(const Folder& inner, const Folder& outer) {
  return inner.device == outer.device && inner.inFileSystem && outer.inFileSystem &&
         hostio::isWithin(*inner.inFileSystem, *outer.inFileSystem);
}

std::optional<DriveOverlap::Kind> overlapOf(const Folder& floppy, const Folder& other) {
  if (floppy.device == other.device && floppy.inode == other.inode) {
    return DriveOverlap::Kind::Same;
  }
  if (hostio::isWithin(other.realPath, floppy.realPath) || withinOnDevice(other, floppy)) {
    return DriveOverlap::Kind::Holds;
  }
  // Below the other folder's path, only a disk mounted at the floppy's folder itself
  // is apart from it.
  const bool diskOfItsOwn = floppy.device != other.device && isMountPoint(floppy.realPath);
  if ((hostio::isWithin(floppy.realPath, other.realPath) && !diskOfItsOwn) ||
      withinOnDevice(floppy, other)) {
    return DriveOverlap::Kind::Inside;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DriveOverlap> findFloppyOverlap(const Drives& drives) {
  // The mount table and each drive's folder are looked up once, and only when there
  // is a floppy drive to compare.
  std::optional<std::optional<MountTable>> mounts;
  std::map<char, std::optional<Folder>> folders;
  const auto folder = [&](char letter) -> const std::optional<Folder>& {
    if (!mounts) mounts = MountTable::read();
    const auto known = folders.find(letter);
    if (known != folders.end()) return known->second;
    return folders[letter] = folderOf(drives.root(letter), *mounts);
  };
  for (const char floppy : {'A', 'B'}) {
    // A floppy letter that stands for the other one is checked as that one.
    if (!drives.has(floppy) || drives.physical(floppy) != floppy) continue;
    const auto& floppyFolder = folder(floppy);
    if (!floppyFolder) continue;
    for (const char other : drives.letters()) {
      if (other == floppy || drives.physical(other) == floppy) continue;
      const auto& otherFolder = folder(other);
      if (!otherFolder) continue;
      if (const auto kind = overlapOf(*floppyFolder, *otherFolder)) {
        return DriveOverlap{floppy, other, *kind};
      }
    }
  }
  return std::nullopt;
}

std::string describe(const DriveOverlap& overlap, const Drives& drives) {
  const char* relation = overlap.kind == DriveOverlap::Kind::Same    ? " is the same folder as "
                         : overlap.kind == DriveOverlap::Kind::Holds ? " holds "
                                                                     : " lies inside ";
  return std::string("drive ") + overlap.floppy + ": (" + drives.root(overlap.floppy) + ")" +
         relation + "drive " + overlap.other + ": (" + drives.root(overlap.other) +
         "); a floppy drive must be a disk of its own, since the backup clears it";
}

void requireFloppiesApart(const Drives& drives, const std::string& prefix) {
  if (const auto overlap = findFloppyOverlap(drives)) {
    throw DriveError(prefix + ": " + describe(*overlap, drives));
  }
}

}  // namespace dosfs
