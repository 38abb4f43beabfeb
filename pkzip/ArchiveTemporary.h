#pragma once
// The hidden file an archive is written to before it takes the archive's name
// (".kvzip-" and six letters or digits): a locked temporary (dosfs/LockedTemporary.h)
// by the archiver's name rule, which is known here alone.

#include <string>
#include <string_view>

#include "dosfs/LockedTemporary.h"

namespace pkzip {

// Whether a host name has the form of an archive's temporary.
bool isArchiveTemporaryName(std::string_view name);

// Creates a new temporary in directory (mode 0600) and locks it. Result: its open
// descriptor with path set to it, or -1 with errno set. The lock lasts until the
// descriptor is closed.
int createArchiveTemporary(const std::string& directory, std::string& path);

// What the file at path (with host name name) is: a temporary of an archive or of a
// move (one of the forms of dosfs/MoveTemporary.h), held by a live run or not
// (stale), or neither (notOne).
dosfs::TemporaryState temporaryState(const std::string& path, std::string_view name);

// Removes the stale archive temporaries in directory; quietly does nothing when the
// directory cannot be read.
void removeStaleArchiveTemporaries(const std::string& directory);

}  // namespace pkzip
