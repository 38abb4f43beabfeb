/*
 * Looks up the file's mount by its device number and asks for a flush unless type and options show
 * that a rename writes the data first; whatever cannot be learned counts as needing the flush.
 */
#include "pkzip/ReplaceFlush.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

namespace pkzip {

bool renameWritesDataFirst(const dosfs::MountTable::FileSystem& fileSystem) {
  if (fileSystem.type != "ext4" && fileSystem.type != "ext3") return false;
  std::istringstream options(fileSystem.options);
  for (std::string option; std::getline(options, option, ',');) {
    // Either option alone takes the ordering away.
    if (option == "data=writeback" || option == "noauto_da_alloc") return false;
  }
  return true;
}

bool flushBeforeReplace(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return true;
  const std::optional<dosfs::MountTable> mounts = dosfs::MountTable::read();
  if (!mounts) return true;
  const std::optional<dosfs::MountTable::FileSystem> fileSystem = mounts->fileSystemOn(info.st_dev);
  return !fileSystem || !renameWritesDataFirst(*fileSystem);
}

}  // namespace pkzip
