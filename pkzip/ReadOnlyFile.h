#pragma once
// A file opened for reading (a link is followed), closed at the end of its scope.
// Opened without waiting, so that a pipe put in a file's place since it was listed
// cannot hang the archiver (the readers refuse what is not a regular file).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pkzip {

struct ReadOnlyFile {
  explicit ReadOnlyFile(const std::string& path)
      : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  ~ReadOnlyFile() {
    if (fd >= 0) ::close(fd);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Why it cannot be read as a regular file, or nullptr with info its status. Asked
  // right after opening, while errno still tells why an open failed.
  const char* problem(struct stat& info) const {
    if (fd < 0 || ::fstat(fd, &info) != 0) return std::strerror(errno);
    return S_ISREG(info.st_mode) ? nullptr : "it is no longer a file";
  }

  const int fd;  // -1 with errno set when it could not be opened
};

}  // namespace pkzip
