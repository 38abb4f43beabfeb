#include "pkzip/DirectorySpill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "hostio/ReadWrite.h"
#include "pkzip/ArchiveTemporary.h"

namespace pkzip {

namespace {

constexpr std::size_t heldInMemory = 1u << 20;
constexpr std::size_t spillChunk = 256u << 10;

// A file of no name in directory: made so where the file system can, else named
// as a temporary and unlinked at once. error gets the errno when it cannot be made.
hostio::Fd unnamedFile(const std::string& directory, int& error) {
  hostio::Fd fd(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  std::string path;
  hostio::Fd named(createArchiveTemporary(directory, path));
  if (!named.valid()) {
    error = errno;
    return named;
  }
  ::unlink(path.c_str());
  return named;
}

}  // namespace

DirectorySpill::DirectorySpill(std::string directory) : directory_(std::move(directory)) {}

void DirectorySpill::settle() {
  if (pending_.size() >= spillChunk && size() > heldInMemory) spill();
}

void DirectorySpill::spill() {
  if (error_ != 0 || pending_.empty()) return;
  if (!fd_.valid() && !(fd_ = unnamedFile(directory_, error_)).valid()) return;
  if ((error_ = hostio::writeAll(fd_.get(), pending_.data(), pending_.size())) != 0) return;
  spilled_ += pending_.size();
  pending_.clear();
}

void DirectorySpill::writeTo(ArchiveWriter& archive) {
  if (fd_.valid()) archive.copyFrom(fd_.get(), 0, spilled_);
  archive.append(pending_);
}

}  // namespace pkzip
