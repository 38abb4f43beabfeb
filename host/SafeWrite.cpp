/*
 * Repeats write(2) until the buffer is used up or a real error ends it, reporting failure through
 * the return value alone, as the caller's errno is restored.
 */
#include "host/SafeWrite.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "host/RaisedSignalHeld.h"

namespace pc::host {

bool mayRaiseSigpipe(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

int writeAll(int fd, const void* data, std::size_t size, bool holdSigpipe) {
  int savedErrno = errno;
  int result = 0;
  {
    std::optional<RaisedSignalHeld> held;
    if (holdSigpipe) held.emplace(SIGPIPE);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd, p, size);
      if (n > 0) {
        p += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A full non-blocking fd: sleep until it takes bytes rather than spin.
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, -1);
        continue;
      }
      // A write returning 0 sets no errno, hence EIO.
      result = n < 0 ? errno : EIO;
      break;
    }
  }
  // After the block, so that releasing held cannot disturb it.
  errno = savedErrno;
  return result;
}

}  // namespace pc::host
