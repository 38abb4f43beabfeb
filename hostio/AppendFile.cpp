/*
 * Opens without blocking, then clears O_NONBLOCK; if that fails, the descriptor is closed.
 */
#include "hostio/AppendFile.h"

#include <fcntl.h>

#include <cerrno>

namespace hostio {

Fd openForAppending(const std::string& path, mode_t mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               mode));
  if (fd.valid() && ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    // Closing may overwrite errno, which the caller reads.
    const int error = errno;
    fd.close();
    errno = error;
  }
  return fd;
}

}  // namespace hostio
