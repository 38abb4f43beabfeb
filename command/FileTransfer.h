#pragma once
// Moving one file so that it is never lost: the source goes only once the copy is
// complete and on disk.

#include <sys/types.h>

#include <string>

#include "command/MoveOperations.h"
#include "dosfs/DriveSpace.h"

namespace command {

enum class MoveOutcome {
  Moved,
  DiskFull,      // the target drive would exceed its capacity, or the host is full
  WriteRefused,  // the target cannot be written (read-only, no permission)
  ReadFailed,    // the source cannot be read
  WriteFailed,   // any other failure while writing the copy
  CopyDiffers,   // the copy read back from the medium is not the source
  SourceKept,    // the copy is in place but the source could not be removed
};

struct MoveResult {
  MoveOutcome outcome = MoveOutcome::Moved;
  int hostError = 0;  // errno behind the outcome, when there is one
};

// Whether the copy is read back from the medium and compared before the source goes
// (removable media fail silently).
enum class ReadBack { No, Yes };

// Moves the file source (a regular file or a link to one) on sourceDrive to target
// on the drive of targetSpace (host paths; target's directory exists; a file at
// target is replaced); targetSpace learns of the bytes written. Within one drive a
// regular file is renamed. Otherwise the copy goes to a locked temporary beside
// target (stale ones left there by moves that died are removed first), is flushed,
// with readBack dropped from the cache, read back and compared, renamed to target,
// the directory flushed, and only then the source removed (a link: the link, not
// what it names) and its directory flushed. On any outcome but Moved and SourceKept,
// source is untouched and no new file is left at the target. The copy takes the
// source's permission bits and times; a floppy's file system that refuses them (FAT
// keeps neither) does not fail the move, since the data read back is what matters.
// operations: the calls the move makes and the tell of its steps.
MoveResult moveFile(char sourceDrive, const std::string& source, dosfs::DriveSpace& targetSpace,
                    const std::string& target, ReadBack readBack, const MoveOperations& operations);

// The steps of moveFile, for moves of many files that flush each directory once
// for a batch of them (MoveBatch). placeFile does everything up to the removal of
// the source: Moved with copied set means the copy is at target, its directory not
// yet flushed, and the source still there; Moved without it, a rename within the
// drive that is complete.
MoveResult placeFile(char sourceDrive, const std::string& source, dosfs::DriveSpace& targetSpace,
                     const std::string& target, ReadBack readBack, bool& copied,
                     const MoveOperations& operations);
// Flushes a directory's entries; a file system that cannot flush directories
// (EINVAL) has nothing to flush. False with errno set when it fails.
bool flushDirectory(const std::string& directory, const MoveOperations& operations);
// Removes a copied file's source (a link: the link). Moved, or SourceKept.
MoveResult removeSource(const std::string& source, const MoveOperations& operations);

}  // namespace command
