#pragma once
// What "pkzip NAME.ZIP" packs: the files of the current directory, not its
// subdirectories and not the archive itself. A link to a file is packed with the
// file's data under the link's name. The temporaries of archives and moves are no
// files of the directory: one left by a run that died is left out (an archive's is
// removed), one a live run writes is named; a file that only looks like one is packed.

#include <cstdint>
#include <string>
#include <vector>

namespace pkzip {

struct FileToPack {
  std::string name;  // the entry's name: the host name in the packed directory
  std::uint64_t size = 0;
};

struct UnreadFile {
  std::string name;
  std::string problem;
};

struct PackList {
  std::vector<FileToPack> files;   // sorted by name
  std::vector<UnreadFile> unread;  // links whose target cannot be reached, live temporaries
};

// archivePath: the archive's host path; archiveName: its host name.
PackList packList(const std::string& directory, const std::string& archivePath,
                  const std::string& archiveName);

}  // namespace pkzip
