#include "hostio/ReadWrite.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace hostio {

namespace {

// Transfers size bytes by transfer(done), which moves the next of them and says how
// many it moved, until all are moved, a transfer moves none (the end of a file), or
// one fails; a transfer a signal cut short is made again. Result: the bytes moved;
// error gets 0 or the errno of the transfer that failed.
template <typename Transfer>
std::size_t transferAll(std::size_t size, int& error, Transfer transfer) {
  std::size_t done = 0;
  error = 0;
  while (done < size) {
    const ssize_t moved = transfer(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) {
      error = errno;
      break;
    }
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace

int writeAll(int fd, const void* data, std::size_t size, const Transfers& calls) {
  const char* bytes = static_cast<const char*>(data);
  int error = 0;
  const std::size_t moved = transferAll(
      size, error, [&](std::size_t done) { return calls.write(fd, bytes + done, size - done); });
  return error != 0 ? error : moved < size ? EIO : 0;  // a write that takes nothing fails
}

std::size_t readUpTo(int fd, void* buffer, std::size_t size, int& error, const Transfers& calls) {
  char* bytes = static_cast<char*>(buffer);
  return transferAll(size, error,
                     [&](std::size_t done) { return calls.read(fd, bytes + done, size - done); });
}

std::size_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset, int& error,
                   const Transfers& calls) {
  char* bytes = static_cast<char*>(buffer);
  return transferAll(size, error, [&](std::size_t done) {
    return calls.pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
  });
}

int writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset,
            const Transfers& calls) {
  const char* bytes = static_cast<const char*>(data);
  int error = 0;
  const std::size_t moved = transferAll(size, error, [&](std::size_t done) {
    return calls.pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
  });
  return error != 0 ? error : moved < size ? EIO : 0;  // a write that takes nothing fails
}

int syncDirectory(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace hostio
