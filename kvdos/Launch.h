#pragma once
// The last checks of a launch and the start of the program in the launcher's own
// process.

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
// KVDOS_CHARSET=cp437 when cp437 and KVDOS_LOG when record is given, and drops any
// inherited drive session, for the program. Throws LaunchError when the environment
// cannot be set.
void setProgramEnvironment(const DriveMap& map, bool cp437,
                           const std::optional<std::string>& record);

// A program the launcher carries: its name, which becomes the process's own and so
// must last as long as the process, and its main.
struct CarriedProgram {
  char* name;
  int (*entry)(int argc, char** argv);
};

// Runs program in this process, started as an exec would start it (argv[0] and the
// process's name the program's, getopt's state new), and returns its exit status.
// Pre: nothing the launcher opened is still open.
int runCarried(const CarriedProgram& program);

}  // namespace kvdos
