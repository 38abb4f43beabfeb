#pragma once
// Whether a new archive must be flushed to the disk before it is renamed over the
// old one, so that a crash leaves one of the two whole, never a new name on data
// that never reached the disk.

#include "dosfs/MountTable.h"

namespace pkzip {

// ext3 and ext4 in their ordered or journalled data modes, with the rename's
// allocation of a replacing file's blocks on (their defaults), write the data of a
// file renamed over another before they commit the rename: there the flush adds
// nothing to what a crash can leave.
bool renameWritesDataFirst(const dosfs::MountTable::FileSystem& fileSystem);

// For the file open at fd: true unless its file system is known to write its data
// before it commits a rename over another file.
bool flushBeforeReplace(int fd);

}  // namespace pkzip
