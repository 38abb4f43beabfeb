#include "pkzip/PackList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dosfs/DosPath.h"
#include "dosfs/RegularFiles.h"
#include "pkzip/ArchiveTemporary.h"

namespace pkzip {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PackList packList(const std::string& directory, const std::string& archivePath,
                  const std::string& archiveName) {
  struct stat archive {};
  const bool archiveExists = ::stat(archivePath.c_str(), &archive) == 0;
  const bool archiveHere = archivePath == dosfs::pathIn(directory, archiveName);
  PackList list;
  removeStaleArchiveTemporaries(directory);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return list;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dosfs::pathIn(directory, name);
    if (const auto state = temporaryState(path, name); state != dosfs::TemporaryState::notOne) {
      if (state == dosfs::TemporaryState::live) {
        list.unread.push_back({name, "another run is writing it"});
      }
      continue;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) continue;  // gone since it was listed
    struct stat info = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) {
      list.unread.push_back({name, std::strerror(errno)});
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;  // a directory, a device, a link to one
    if ((archiveExists && sameFile(info, archive)) ||
        (archiveHere && dosfs::sameDosName(name, archiveName))) {
      continue;
    }
    list.files.push_back({name, static_cast<std::uint64_t>(info.st_size)});
  }
  ::closedir(dir);
  list.files.shrink_to_fit();
  std::sort(list.files.begin(), list.files.end(),
            [](const FileToPack& a, const FileToPack& b) { return a.name < b.name; });
  std::sort(list.unread.begin(), list.unread.end(),
            [](const UnreadFile& a, const UnreadFile& b) { return a.name < b.name; });
  return list;
}

}  // namespace pkzip
