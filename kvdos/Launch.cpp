#include "kvdos/Launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kvdos/LaunchError.h"

namespace kvdos {

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) throw LaunchError("cannot read the current directory: " + error.message());
  return current.string();
}

void checkDrives(const std::string& program, const DriveMap& map,
                 const std::string& currentDirectory) {
  // The drive map gives a lone floppy drive both letters, so A: is there with any.
  if (program == "KVBACK10" && !map.drives.has('A')) {
    throw LaunchError("KVBACK10 needs a floppy drive: give --floppy DIR (or --drive B=DIR)");
  }
  if (!map.drives.locate(currentDirectory)) {
    throw LaunchError("the current directory " + currentDirectory +
                      " is in no mapped drive (map it with --drive C=DIR)");
  }
}

void startProgram(const std::string& programFile, const std::string& program, const DriveMap& map,
                  bool cp437, const std::optional<std::string>& record) {
  const std::string comspec = std::string(1, standInDrive) + ":\\COMMAND";
  const std::string path = std::string(1, standInDrive) + ":\\";
  if (::setenv("KVDOS_DRIVES", map.variable.c_str(), 1) != 0 ||
      ::setenv("COMSPEC", comspec.c_str(), 1) != 0 || ::setenv("PATH", path.c_str(), 1) != 0 ||
      ::unsetenv("KVDOS_STATE") != 0 || (cp437 && ::setenv("KVDOS_CHARSET", "cp437", 1) != 0) ||
      (record && ::setenv("KVDOS_LOG", record->c_str(), 1) != 0)) {
    const int error = errno;
    throw LaunchError(std::string("cannot set the environment: ") + std::strerror(error));
  }
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  ::execv(programFile.c_str(), argv);
  const int error = errno;
  throw LaunchError("cannot start " + programFile + ": " + std::strerror(error),
                    error == ENOENT || error == ENOTDIR ? notFound : cannotRun);
}

}  // namespace kvdos
