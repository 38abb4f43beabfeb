#pragma once
// The kept drive map: files of "L=DIR" and "floppy=DIR" lines that the launcher
// reads before its options, the system's and then the user's.

#include <string>
#include <string_view>
#include <vector>

#include "kvdos/LaunchRequest.h"

namespace kvdos {

// The drive files in the order they are read: KVDOS_SYSCONFDIR/drives (a seam for
// tests; /etc/kvdos/drives when unset), then ${XDG_CONFIG_HOME:-$HOME/.config}/
// kvdos/drives (no user file when neither names an absolute folder).
std::vector<std::string> driveFilePaths();

// The drives a file's text gives: one "L=DIR" (A to Y, any case) or "floppy=DIR"
// (A: at a mount point, as --floppy) a line, blanks around a line ignored, blank
// lines and lines starting with '#' skipped. DIR must be absolute. Each request's
// option is "path:line: text", for messages. Throws LaunchError naming path and
// line for a malformed line or a letter given twice.
std::vector<DriveRequest> parseDriveFile(std::string_view text, const std::string& path);

// The drives of the file at path; none when it does not exist. Throws LaunchError
// when it exists but cannot be read, or as parseDriveFile.
std::vector<DriveRequest> readDriveFile(const std::string& path);

// The drives of the sources in order, a later one's letter replacing an earlier's,
// sorted by letter.
std::vector<DriveRequest> mergeDrives(const std::vector<std::vector<DriveRequest>>& sources);

}  // namespace kvdos
