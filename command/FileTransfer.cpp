#include "command/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace command {

namespace {

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

MoveOutcome writeOutcome(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MoveOutcome::diskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return MoveOutcome::writeRefused;
    default:
      return MoveOutcome::writeFailed;
  }
}

// Closes its descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Result: 0 or the errno of close.
  int close() {
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Flushes a directory's entries. A file system that cannot flush directories
// (EINVAL) has nothing to flush.
bool syncDirectory(const std::string& directory) {
  const Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && (::fsync(fd.get()) == 0 || errno == EINVAL);
}

// Copies source's bytes, mode and times into the open file out. Result: 0, or the
// outcome and errno of the failure.
MoveResult copyInto(int in, int out, const struct stat& info) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {MoveOutcome::readFailed, errno};
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return {writeOutcome(errno), errno};
      done += put;
    }
  }
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(out, info.st_mode & 0777) != 0 || ::futimens(out, times) != 0) {
    return {writeOutcome(errno), errno};
  }
  if (::fsync(out) != 0) return {writeOutcome(errno), errno};
  return {};
}

MoveResult copyAcross(const std::string& source, const struct stat& info,
                      const std::string& target) {
  const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return {MoveOutcome::readFailed, errno};
  const std::string directory = parentOf(target);
  std::string temporary = directory + "/.kvmove-XXXXXX";
  Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) return {writeOutcome(errno), errno};
  MoveResult result = copyInto(in.get(), out.get(), info);
  if (const int error = out.close(); result.outcome == MoveOutcome::moved && error != 0) {
    result = {writeOutcome(error), error};
  }
  if (result.outcome == MoveOutcome::moved && ::rename(temporary.c_str(), target.c_str()) != 0) {
    result = {writeOutcome(errno), errno};
  }
  if (result.outcome != MoveOutcome::moved) {
    ::unlink(temporary.c_str());
    return result;
  }
  // The copy is in place; without a flushed directory the source must stay.
  if (!syncDirectory(directory)) return {MoveOutcome::sourceKept, errno};
  return {};
}

}  // namespace

MoveResult moveFile(const dosfs::Drives& drives, char sourceDrive, const std::string& source,
                    char targetDrive, const std::string& target) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return {MoveOutcome::readFailed, errno};
  if (sourceDrive == targetDrive) {
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return {writeOutcome(errno), errno};
  }
  struct stat existing {};
  const std::uint64_t replacing =
      (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
          ? static_cast<std::uint64_t>(existing.st_size)
          : 0;
  if (!drives.fits(targetDrive, static_cast<std::uint64_t>(info.st_size), replacing)) {
    return {MoveOutcome::diskFull, 0};
  }
  if (const MoveResult copied = copyAcross(source, info, target);
      copied.outcome != MoveOutcome::moved) {
    return copied;
  }
  if (::unlink(source.c_str()) != 0) return {MoveOutcome::sourceKept, errno};
  syncDirectory(parentOf(source));
  return {};
}

}  // namespace command
