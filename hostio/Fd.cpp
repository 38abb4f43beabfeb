/*
 * Gives a descriptor one owner: handing it over leaves -1 behind, which is not closed.
 */
#include "hostio/Fd.h"

#include <unistd.h>

#include <cerrno>

namespace hostio {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Fd::close(int (*closer)(int)) {
  // Released first, so the destructor cannot close it again even if closer fails.
  const int fd = release();
  if (fd < 0) return 0;
  return (closer != nullptr ? closer : ::close)(fd) == 0 ? 0 : errno;
}

}  // namespace hostio
