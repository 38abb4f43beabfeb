#include "pkzip/DirectorySpill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dosfs/RegularFiles.h"
#include "pkzip/ArchiveTemporary.h"

namespace pkzip {

namespace {

constexpr std::size_t heldInMemory = 1u << 20;
constexpr std::size_t spillChunk = 256u << 10;

// A file of no name in directory: made so where the file system can, else named
// as a temporary and unlinked at once.
int unnamedFile(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path;
  const int named = createArchiveTemporary(directory, path);
  if (named >= 0) ::unlink(path.c_str());
  return named;
}

}  // namespace

DirectorySpill::DirectorySpill(std::string directory) : directory_(std::move(directory)) {}

DirectorySpill::~DirectorySpill() {
  if (fd_ >= 0) ::close(fd_);
}

void DirectorySpill::settle() {
  if (pending_.size() >= spillChunk && size() > heldInMemory) spill();
}

void DirectorySpill::spill() {
  if (error_ != 0 || pending_.empty()) return;
  if (fd_ < 0 && (fd_ = unnamedFile(directory_)) < 0) {
    error_ = errno;
    return;
  }
  for (std::size_t done = 0; done < pending_.size();) {
    const ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done,
                               static_cast<off_t>(spilled_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  spilled_ += pending_.size();
  pending_.clear();
}

void DirectorySpill::writeTo(ArchiveWriter& archive) {
  if (fd_ >= 0) archive.copyFrom(fd_, 0, spilled_);
  archive.append(pending_);
}

}  // namespace pkzip
