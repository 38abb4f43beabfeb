#pragma once
// The system-wide drive state (current drive, each drive's current directory) and
// its file.
//
// File format, plain text, one item a line, each ending in a line feed:
//   kvdos-drive-session 1
//   current C
//   dir C \KV\DATA
//   dir A \          (drive A: at its root)
// The first line is exactly the header. "current" names the current drive, once.
// Each "dir" line gives one drive's current directory from its root, names in their
// host spelling separated by single backslashes; a drive without a line is at its
// root. Names are never empty, ".", "..", and hold no slash or control byte.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "dosfs/FileIdentity.h"
#include "hostio/Fd.h"
#include "pc/Types.h"

namespace dosfs {

struct DriveState {
  char current = 'C';
  std::map<char, std::vector<pc::Bytes>> directories;  // names below each drive's root

  // The current directory of drive (empty: its root).
  const std::vector<pc::Bytes>& directory(char drive) const;
  friend bool operator==(const DriveState&, const DriveState&) = default;
};

pc::Bytes formatDriveState(const DriveState& state);
// Throws DriveError("line N: ...") when text is not in the format above.
DriveState parseDriveState(pc::BytesView text);

// A state file is a few hundred bytes; anything longer is refused unread.
constexpr std::size_t maxDriveStateBytes = 64 * 1024;

// Throws DriveError naming path when it cannot be read or parsed, or when it is not
// a regular file of the user, writable by nobody else, of at most maxDriveStateBytes
// (it decides where commands such as DEL *.* run).
// With kept, the file stays open: kept receives its descriptor (close-on-exec, owned
// by kept) and its identity, and nothing when reading throws.
struct KeptFile {
  hostio::Fd fd;
  FileIdentity identity;
};
DriveState readDriveStateFile(const std::string& path, KeptFile* kept = nullptr);
// Replaces path atomically: a temporary file beside it (mode 0600), then a rename.
// Throws DriveError when it cannot be written; path is then unchanged.
void writeDriveStateFile(const std::string& path, const DriveState& state);

}  // namespace dosfs
