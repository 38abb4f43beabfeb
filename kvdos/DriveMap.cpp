#include "kvdos/DriveMap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "dosfs/DriveOverlap.h"
#include "dosfs/MountTable.h"
#include "kvdos/LaunchError.h"

namespace kvdos {

namespace {

// The folder's absolute path with links resolved. Throws LaunchError naming option.
std::string existingDirectory(const std::string& directory, const std::string& option) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    // Saved before the message is built, as the string work may change errno.
    const int error = errno;
    throw LaunchError(option + ": " +
                      (error == ENOENT ? std::string("no such directory") : std::strerror(error)));
  }
  if (!S_ISDIR(info.st_mode)) throw LaunchError(option + ": not a directory");
  // realpath allocates the result when its buffer is null; the unique_ptr frees it on the throwing
  // paths too.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    const int error = errno;
    throw LaunchError(option + ": " + std::strerror(error));
  }
  const std::string path = real.get();
  // KVDOS_DRIVES separates its entries with ';' and trims blanks around each.
  if (path.find(';') != std::string::npos || path.back() == ' ' || path.back() == '\t') {
    throw LaunchError(option + ": " + path +
                      " cannot be a drive: its path holds ';' or ends in a blank");
  }
  return path;
}

}  // namespace

DriveMap buildDriveMap(const std::vector<DriveRequest>& requested,
                       const std::string& currentDirectory, const std::string& standIns) {
  std::map<char, std::string> roots;
  std::map<char, std::string> options;
  std::map<char, bool> mountPoints;
  for (const DriveRequest& drive : requested) {
    roots[drive.letter] = existingDirectory(drive.directory, drive.option);
    options[drive.letter] = drive.option;
    mountPoints[drive.letter] = drive.mountPoint;
    // An empty mount point is a folder on the disk beneath: the archives would go
    // there and the run would say they were backed up.
    if (drive.mountPoint && !dosfs::isMountPoint(roots[drive.letter])) {
      const std::string plain = std::string(1, drive.letter) + "=DIR";
      throw LaunchError(drive.option + ": nothing is mounted at " + drive.directory +
                        " (to use a plain folder as the floppy, " +
                        (drive.fromFile ? "write " : "give --drive ") + plain + ")");
    }
  }
  if (roots.count('C') == 0) {
    roots['C'] = existingDirectory(currentDirectory, "the current directory " + currentDirectory);
  }
  roots[standInDrive] = existingDirectory(standIns, "the stand-ins' folder " + standIns);

  std::string variable;
  for (const auto& [letter, root] : roots) {
    if (!variable.empty()) variable += ';';
    // A mount point is marked, so that the programs check it still holds a disk
    // each time they use the drive, not only now.
    variable += dosfs::Drives::entry(letter, root, mountPoints[letter]);
  }
  dosfs::Drives drives = dosfs::Drives::parse(variable);
  if (const auto overlap = dosfs::findFloppyOverlap(drives)) {
    throw LaunchError(options[overlap->floppy] + ": " + dosfs::describe(*overlap, drives));
  }
  return {variable, std::move(drives)};
}

}  // namespace kvdos
