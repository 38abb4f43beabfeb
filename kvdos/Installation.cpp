#include "kvdos/Installation.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kvdos/LaunchError.h"

namespace kvdos {

namespace fs = std::filesystem;

namespace {

bool runnable(const fs::path& file) {
  // With an error_code a missing file gives false instead of an exception.
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

void require(const fs::path& file, const char* what) {
  if (!runnable(file)) {
    throw LaunchError(std::string(what) + " " + file.string() + " is missing or cannot be run");
  }
}

}  // namespace

std::string launcherFile() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw LaunchError("cannot find its own file: /proc/self/exe: " + error.message());
  return self.string();
}

Installation findInstallation(const std::string& launcherFile, const std::string& standInsFromBin,
                              const std::string& program) {
  const fs::path bin = fs::path(launcherFile).parent_path();
  const fs::path installed = (bin / standInsFromBin).lexically_normal();
  // command alone decides the folder, and pkzip must then lie in the same one: the two are not
  // looked for separately.
  const fs::path standIns = runnable(installed / "command") ? installed : bin;
  require(bin / program, "the program");
  require(standIns / "command", "the command interpreter");
  require(standIns / "pkzip", "the archiver");
  return {(bin / program).string(), standIns.string()};
}

}  // namespace kvdos
