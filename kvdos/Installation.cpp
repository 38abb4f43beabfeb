#include "kvdos/Installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kvdos/LaunchError.h"

namespace kvdos {

namespace fs = std::filesystem;

namespace {

// Answers without throwing, since a miss here only means trying the other folder. A directory's
// execute bit means search permission, so access alone would accept one.
bool runnable(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

// Throws LaunchError, notFound when the file is not there and cannotRun when it is
// but is no regular file or may not be run.
void require(const fs::path& file, const char* what) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    const int error = errno;
    const std::string name = std::string(what) + " " + file.string();
    if (error == ENOENT || error == ENOTDIR) throw LaunchError(name + " is missing", notFound);
    throw LaunchError(name + " cannot be examined: " + std::strerror(error), cannotRun);
  }
  if (!S_ISREG(info.st_mode)) {
    throw LaunchError(std::string(what) + " " + file.string() + " cannot be run: not a file",
                      cannotRun);
  }
  if (::access(file.c_str(), X_OK) != 0) {
    const int error = errno;
    throw LaunchError(
        std::string(what) + " " + file.string() + " cannot be run: " + std::strerror(error),
        cannotRun);
  }
}

}  // namespace

std::string launcherFile() {
  std::error_code error;
  // The link names the running file itself, so a start through a symbolic link or PATH still leads
  // to the real folder.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw LaunchError("cannot find its own file: /proc/self/exe: " + error.message());
  return self.string();
}

Installation findInstallation(const std::string& launcherFile, const std::string& standInsFromBin) {
  const fs::path bin = fs::path(launcherFile).parent_path();
  const fs::path installed = (bin / standInsFromBin).lexically_normal();
  // The interpreter alone decides: an installed folder that has it but lacks pkzip is still
  // chosen, and the archiver's check then throws.
  const fs::path standIns = runnable(installed / "command") ? installed : bin;
  require(standIns / "command", "the command interpreter");
  require(standIns / "pkzip", "the archiver");
  return {standIns.string()};
}

}  // namespace kvdos
