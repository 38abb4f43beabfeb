#pragma once
// What "pkzip NAME.ZIP" packs: the files of the current directory, not its
// subdirectories and not the archive itself. A link to a file is packed with the
// file's data under the link's name.

#include <string>
#include <vector>

#include "pkzip/ZipPacker.h"

namespace pkzip {

struct PackList {
  std::vector<FileToPack> files;   // sorted by name
  std::vector<UnreadFile> unread;  // links whose target cannot be reached
};

// archivePath: the archive's host path; archiveName: its host name.
PackList packList(const std::string& directory, const std::string& archivePath,
                  const std::string& archiveName);

}  // namespace pkzip
