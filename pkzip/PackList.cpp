/*
 * Walks a directory once and sorts its names three ways: regular files go to the record sorter
 * with their size, names that cannot be packed go to unread with a reason, the rest are dropped.
 * Temporaries are tested before any status is taken; the archive itself comes last, as that test
 * compares sizes.
 */
#include "pkzip/PackList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dosfs/DosPath.h"
#include "hostio/Directory.h"
#include "hostio/FileStatus.h"
#include "hostio/Path.h"
#include "pkzip/ArchiveTemporary.h"

namespace pkzip {

PackList::PackList(const std::string& workDirectory)
    : files(workDirectory, listMemory, fileNameLess) {}

PackList packList(const std::string& directory, const std::string& archivePath,
                  const std::string& archiveName) {
  struct stat archive {};
  const bool archiveExists = ::stat(archivePath.c_str(), &archive) == 0;
  // The match by DOS name counts only when the archive lies in this directory; a file of that name
  // elsewhere is packed.
  const bool archiveHere = archivePath == hostio::pathIn(directory, archiveName);
  PackList list(hostio::parentOf(archivePath));
  removeStaleArchiveTemporaries(directory);
  hostio::Directory dir(directory);
  while (const char* entry = dir.next()) {
    const std::string name = entry;
    if (name == "." || name == "..") continue;
    const std::string path = hostio::pathIn(directory, name);
    if (const auto state = temporaryState(path, name); state != dosfs::TemporaryState::notOne) {
      if (state == dosfs::TemporaryState::live) {
        list.unread.push_back({name, "another run is writing it"});
      }
      continue;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) continue;  // gone since it was listed
    // A plain file keeps its lstat result; a link is followed, so the size listed is its target's.
    struct stat info = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) {
      list.unread.push_back({name, std::strerror(errno)});
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;  // a directory, a device, a link to one
    // The archive itself, under its name or another's (a link to it).
    if ((archiveExists && info.st_size == archive.st_size && hostio::sameFile(path, archivePath)) ||
        (archiveHere && dosfs::sameDosName(name, archiveName))) {
      continue;
    }
    list.add({name, static_cast<std::uint64_t>(info.st_size)});
  }
  // Directory order is arbitrary: files is ordered by its sorter, this plain vector here.
  std::sort(list.unread.begin(), list.unread.end(),
            [](const UnreadFile& a, const UnreadFile& b) { return a.name < b.name; });
  return list;
}

}  // namespace pkzip
