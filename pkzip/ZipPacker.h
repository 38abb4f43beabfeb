#pragma once
// Packing a directory's files into a ZIP archive, adding to one that exists.

#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/Drives.h"

namespace pkzip {

struct PackedFile {
  std::string name;
  bool replaced = false;  // an entry of this name (ignoring case) was in the archive
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
};

struct PackResult {
  bool ok = false;
  bool diskFull = false;
  std::string problem;  // what went wrong, when not ok
  std::vector<PackedFile> files;
  std::uint64_t entries = 0;  // entries of the archive in all
};

// Packs the regular files named in files (host names in directory) into the
// archive at archivePath, deflated at level 6. Entries of an existing archive whose
// names match no packed file (ignoring case) are kept as they were; a matching
// entry is replaced where it stood. The new archive is written to a temporary file
// beside archivePath, checked against archiveDrive's capacity, flushed and renamed
// over it: on failure the old archive (or its absence) is left as it was.
// Pre: files is not empty.
PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::string& directory, const std::vector<std::string>& files);

}  // namespace pkzip
