#pragma once
// The last checks of a launch and the start of the program.

#include <optional>
#include <string>

#include "kvdos/DriveMap.h"

namespace kvdos {

// The host's current directory. Throws LaunchError.
std::string currentDirectory();

// Throws LaunchError when KVBACK10 has no floppy drive (A: or B:), or when the
// current directory, where the program starts, lies inside no mapped drive.
void checkDrives(const std::string& program, const DriveMap& map,
                 const std::string& currentDirectory);

// Sets the drive map, COMSPEC and PATH (as DOS paths on the stand-ins' drive), and
// KVDOS_CHARSET=cp437 when cp437 and KVDOS_LOG when record is given, drops any
// inherited drive session and replaces this process with programFile. Returns only
// by throwing LaunchError, when the program cannot be started.
[[noreturn]] void startProgram(const std::string& programFile, const std::string& program,
                               const DriveMap& map, bool cp437,
                               const std::optional<std::string>& record);

}  // namespace kvdos
