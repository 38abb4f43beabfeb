#pragma once
// The hidden files a move writes its copy into before the copy takes the target's
// name. Each is locked (flock) by the move writing it for as long as it writes, so
// one that can be locked by anyone else was left by a move that died: it holds no
// one's data and is removed on sight.

#include <string>
#include <string_view>

namespace dosfs {

// Whether a host name is that of a move's temporary file ("~KV" and five letters
// or digits, extension "$$$", in any case; or the ".kvmove-" names of earlier
// versions). Such files are no DOS files: listings, wildcards and the floppy's
// capacity leave them out.
bool isMoveTemporary(std::string_view name);

// Creates a new temporary in directory (mode 0600), with an 8.3 name so that any
// FAT disk can hold it, and locks it. Result: its open
// descriptor with path set to it, or -1 with errno set. The lock lasts until the
// descriptor is closed.
int createMoveTemporary(const std::string& directory, std::string& path);

// Test seam: when set, called with a new temporary's path right after it is created
// and before it is locked, the moment in which another move's sweep may remove it.
using TemporaryCreated = void (*)(const std::string& path);
void setTemporaryCreatedForTesting(TemporaryCreated hook);

// Whether path is a move temporary that no live move holds.
bool isStaleMoveTemporary(const std::string& path);

// Removes the stale move temporaries in directory; a temporary still being written
// is left alone. Quietly does nothing when the directory cannot be read.
void removeStaleMoveTemporaries(const std::string& directory);

}  // namespace dosfs
