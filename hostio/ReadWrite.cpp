/*
 * Repeats write and read until the whole count is moved, since one call may move fewer bytes than
 * asked.
 */
#include "hostio/ReadWrite.h"

#include <unistd.h>

#include <cerrno>

namespace hostio {

int writeAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    // done is unchanged after an interrupted call, so the same range is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::size_t readUpTo(int fd, void* buffer, std::size_t size, int& error) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    // Zero is the end of the file: the caller sees a short count with error 0.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace hostio
