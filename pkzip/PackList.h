#pragma once
// What "pkzip NAME.ZIP" packs: the files of the current directory, not its
// subdirectories and not the archive itself. A link to a file is packed with the
// file's data under the link's name. The temporaries of archives and moves are no
// files of the directory: one left by a run that died is left out (an archive's is
// removed), one a live run writes is named; a file that only looks like one is packed.

#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/RecordSorter.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

struct UnreadFile {
  std::string name;
  std::string problem;
};

struct PackList {
  // workDirectory: where the list may go past its memory (the archive's own).
  explicit PackList(const std::string& workDirectory);
  void add(const FileToPack& file) { files.add(encodeFile(file)); }

  RecordSorter files;              // encoded FileToPacks, by name
  std::vector<UnreadFile> unread;  // links whose target cannot be reached, live temporaries
};

// archivePath: the archive's host path; archiveName: its host name. The list is
// kept beside the archive past its memory.
PackList packList(const std::string& directory, const std::string& archivePath,
                  const std::string& archiveName);

}  // namespace pkzip
