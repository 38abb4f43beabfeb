#pragma once
// The temporaries a move writes its copy into before the copy takes the target's
// name: locked temporaries (dosfs/LockedTemporary.h) by the move's name rule.

#include <string>
#include <string_view>

#include "dosfs/LockedTemporary.h"

namespace dosfs {

// Whether a host name is that of a move's temporary file ("~KV" and five letters
// or digits, extension "$$$", in any case; or the ".kvmove-" names of earlier
// versions). Such files are no DOS files: listings, wildcards and the floppy's
// capacity leave them out.
bool isMoveTemporary(std::string_view name);

// Whether a host name has a form moves give their temporaries: the short names, or
// ".kvmove-" and the six letters or digits of earlier versions (a longer name after
// that prefix is a file of its own to those that do not keep the prefix for moves).
bool hasMoveTemporaryForm(std::string_view name);

// Creates a new temporary in directory (mode 0600), with an 8.3 name so that any
// FAT disk can hold it, and locks it. Result: its open descriptor with path set to
// it, or -1 with errno set. The lock lasts until the descriptor is closed.
// created: as createLockedTemporary's.
int createMoveTemporary(const std::string& directory, std::string& path,
                        const TemporaryCreated& created = {});

// Whether path is a move temporary that no live move holds.
bool isStaleMoveTemporary(const std::string& path);

// Removes the stale move temporaries in directory; a temporary still being written
// is left alone. Quietly does nothing when the directory cannot be read.
void removeStaleMoveTemporaries(const std::string& directory);

}  // namespace dosfs
