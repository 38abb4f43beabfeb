#pragma once
// Packing files into a ZIP archive, adding to one that exists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/Drives.h"

namespace pkzip {

struct FileToPack {
  std::string name;      // the entry's name: the host name in the packed directory
  std::string hostPath;  // a link there is followed: its target's data is packed
  std::uint64_t size = 0;
};

struct PackedFile {
  std::string name;
  bool replaced = false;  // an entry of this name (ignoring case) was in the archive
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
};

struct UnreadFile {
  std::string name;
  std::string problem;
};

struct PackResult {
  bool ok = false;  // the archive was written, or there was nothing to write
  bool diskFull = false;
  std::string problem;  // what went wrong, when not ok
  std::vector<PackedFile> files;
  std::vector<UnreadFile> unread;  // left out: they could not be read
  std::uint64_t entries = 0;       // entries of the archive in all
};

// The temporary file an archive is written to before it takes its place is named
// with this prefix; one left by a run that died is no file to pack.
inline constexpr std::string_view temporaryPrefix = ".kvzip-";

// Packs files into the archive at archivePath: each deflated (libdeflate, many at
// once) or stored when deflating does not make it smaller. Entries of an existing
// archive whose names match no packed file (ignoring case) are kept as they were; a
// matching entry is replaced where it stood. A file that cannot be read is left out
// (an entry of its name is kept) and named in unread; when no file could be read,
// nothing is written. The new archive is written to a temporary file beside
// archivePath, checked against archiveDrive's capacity, flushed and renamed over
// it: on failure the old archive (or its absence) is left as it was.
PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::vector<FileToPack>& files);

}  // namespace pkzip
