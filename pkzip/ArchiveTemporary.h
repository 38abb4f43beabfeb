#pragma once
// The hidden file an archive is written to before it takes the archive's name
// (".kvzip-" and six letters or digits). The run writing it holds a lock (flock) on
// it for as long as it writes, so one that anyone else can lock was left by a run
// that died: it holds no one's data and the next run in that directory removes it.

#include <string>
#include <string_view>

namespace pkzip {

inline constexpr std::string_view temporaryPrefix = ".kvzip-";

// Whether a host name has the form of an archive's temporary.
bool isArchiveTemporaryName(std::string_view name);

// Creates a new temporary in directory (mode 0600) and locks it. Result: its open
// descriptor with path set to it, or -1 with errno set. The lock lasts until the
// descriptor is closed.
int createArchiveTemporary(const std::string& directory, std::string& path);

enum class TemporaryState {
  notOne,  // no temporary: a file like any other
  stale,   // left by a run that died
  live,    // a run is writing it
};

// What the file at path (with host name name) is: a temporary of an archive or of a
// move (dosfs/MoveTemporary.h), held by a live run or not, or neither.
TemporaryState temporaryState(const std::string& path, std::string_view name);

// Removes the stale archive temporaries in directory; quietly does nothing when the
// directory cannot be read.
void removeStaleArchiveTemporaries(const std::string& directory);

}  // namespace pkzip
