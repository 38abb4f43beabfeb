/*
 * Writes a whole buffer to a descriptor and turns a broken pipe into a returned error. The write
 * loop runs in a scope whose guard blocks SIGPIPE for the calling thread and, after EPIPE,
 * consumes the pending signal before restoring the mask. The caller's errno is put back only once
 * that guard is gone.
 */
#include "host/SafeWrite.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

namespace pc::host {
namespace {

// Holds SIGPIPE off for its lifetime; a SIGPIPE raised meanwhile by our own write is
// taken off the pending set, so it never reaches its disposition.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the block is not ours, so the destructor leaves it pending.
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
  }
  ~SigpipeHeld() {
    if (raised_ && !alreadyPending_) {
      timespec zero{0, 0};
      // The zero timeout keeps this from sleeping; only an interruption repeats it.
      while (sigtimedwait(&pipeOnly_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  void noteRaised() { raised_ = true; }

 private:
  sigset_t pipeOnly_;
  sigset_t previous_;
  bool alreadyPending_ = false;
  bool raised_ = false;
};

}  // namespace

bool mayRaiseSigpipe(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

int writeAll(int fd, const void* data, std::size_t size, bool holdSigpipe) {
  int savedErrno = errno;
  int result = 0;
  {
    std::optional<SigpipeHeld> held;
    if (holdSigpipe) held.emplace();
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
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, -1);
        continue;
      }
      // A write that returns 0 with bytes left sets no errno, so it ends as EIO instead of
      // looping.
      result = n < 0 ? errno : EIO;
      if (result == EPIPE && held) held->noteRaised();
      break;
    }
  }
  errno = savedErrno;
  return result;
}

}  // namespace pc::host
