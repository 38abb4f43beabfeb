#include "hostio/ReadWrite.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace hostio {

int writeAll(int fd, const void* data, std::size_t size, const Transfers& calls) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = calls.write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::size_t readUpTo(int fd, void* buffer, std::size_t size, int& error, const Transfers& calls) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t got = calls.read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset, int& error,
                   const Transfers& calls) {
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t got =
        calls.pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

int writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset,
            const Transfers& calls) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put =
        calls.pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int syncDirectory(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace hostio
