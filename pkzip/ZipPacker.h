#pragma once
// Packing files into a ZIP archive, adding to one that exists.

#include <string>

#include "dosfs/Drives.h"
#include "pkzip/PackProgress.h"
#include "pkzip/PackResult.h"
#include "pkzip/PieceDeflater.h"
#include "pkzip/RecordSorter.h"

namespace pkzip {

// Packs the files of directory (encoded FileToPacks, by name; read once) into the
// archive at archivePath: each deflated
// (libdeflate, many at once) or stored when deflating does not make it smaller.
// Entries of an existing archive whose names match no packed file (ignoring case)
// are copied as they were; the entries of a name a file replaces give way to it, at
// the place of the first. A file that cannot be read is left out (an entry of its
// name is kept) and named in unread; when no file could be read, nothing is
// written. The new archive is written to a locked temporary beside archivePath
// (stale ones there are removed first), checked against archiveDrive's capacity,
// flushed and renamed over it: on failure the old archive (or its absence) is left
// as it was. An old archive whose records do not add up is refused.
// progress, when given, is told of each file as soon as its entry is written.
// reading: how the pieces of large files are read (a test's, to change a file at the
// moment its first piece is opened).
PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::string& directory, RecordSorter& files,
                     PackProgress* progress = nullptr, const PieceReading& reading = {});

}  // namespace pkzip
