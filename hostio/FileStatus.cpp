/*
 * Answers questions about host paths by asking the system afresh at each call and keeping nothing,
 * so an answer holds only for that moment.
 */
#include "hostio/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hostio {

bool isDirectory(const std::string& path) {
  int error = 0;
  return isDirectory(path, error);
}

bool isDirectory(const std::string& path, int& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return S_ISDIR(info.st_mode);
}

int directoryAccessError(const std::string& path, bool listing) {
  const int mode = listing ? R_OK | X_OK : X_OK;
  // Without AT_EACCESS the real user and group would be checked, not the effective ones.
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace hostio
