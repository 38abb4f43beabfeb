#pragma once
// Moving one file so that it is never lost: the source goes only once the copy is
// complete and on disk.

#include <string>

#include "dosfs/Drives.h"

namespace command {

enum class MoveOutcome {
  moved,
  diskFull,      // the target drive would exceed its capacity, or the host is full
  writeRefused,  // the target cannot be written (read-only, no permission)
  readFailed,    // the source cannot be read
  writeFailed,   // any other failure while writing the copy
  sourceKept,    // the copy is in place but the source could not be removed
};

struct MoveResult {
  MoveOutcome outcome = MoveOutcome::moved;
  int hostError = 0;  // errno behind the outcome, when there is one
};

// Moves the regular file source to target (host paths; target's directory exists;
// a file at target is replaced). Within one drive it is a rename. Across drives the
// copy goes to a temporary name beside target, is flushed, renamed to target, the
// directory flushed, and only then the source removed. On any outcome but moved and
// sourceKept, source is untouched and no new file is left at the target.
MoveResult moveFile(const dosfs::Drives& drives, char sourceDrive, const std::string& source,
                    char targetDrive, const std::string& target);

}  // namespace command
