#include "pkzip/FileDeflater.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

// Buffers up to this size are kept from file to file; larger ones go back at once,
// so that a thread does not keep the memory of the largest file it ever packed.
constexpr std::size_t keptCapacity = 128u << 10;

PackedData unreadable(const Failure& failure) {
  PackedData data;
  data.problem = failure.text();
  return data;
}

}  // namespace

void FileDeflater::Buffer::releaseAbove(std::size_t size) {
  if (capacity <= size) return;
  data.reset();
  capacity = 0;
}

void FileDeflater::Buffer::reserve(std::size_t size) {
  if (size <= capacity) return;
  data.reset();
  data.reset(new unsigned char[size]);
  capacity = size;
}

FileDeflater::FileDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

FileDeflater::~FileDeflater() {
  libdeflate_free_compressor(compressor_);
}

// Reads until the end of the file, growing the buffer past the expected size when
// the file has grown since it was listed. A regular file reads short only at its
// end, which saves asking again for the end of every small file; one that gives its
// size as none (a process's map, a kernel setting) hands its data over a page at a
// time, so it is read until a read finds nothing. Result: the read that failed, or
// nothing.
Outcome FileDeflater::readAll(int fd, std::size_t expected, std::size_t& got) {
  input_.reserve(expected + 1);
  got = 0;
  for (;;) {
    if (got == input_.capacity) {
      Buffer larger;
      larger.reserve(input_.capacity * 2);
      std::memcpy(larger.data.get(), input_.data.get(), got);
      input_ = std::move(larger);
    }
    const std::size_t wanted = input_.capacity - got;
    const ssize_t n = ::read(fd, input_.data.get() + got, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemFailure({}, errno);
    got += static_cast<std::size_t>(n);
    if (n == 0 || (static_cast<std::size_t>(n) < wanted && expected > 0)) return std::nullopt;
  }
}

PackedData FileDeflater::pack(const std::string& path) {
  const ReadOnlyFile file(path);
  struct stat info {};
  if (Outcome failure = file.check(info)) return unreadable(*failure);
  std::size_t size = 0;
  if (Outcome failure = readAll(file.fd(), static_cast<std::size_t>(info.st_size), size)) {
    return unreadable(*failure);
  }

  PackedData data;
  data.readable = true;
  data.size = size;
  data.mode = info.st_mode;
  data.modified = info.st_mtime;
  const unsigned char* in = input_.data.get();
  data.crc = libdeflate_crc32(0, in, size);
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, size);
  // A large file is deflated straight into its data, whose unwritten room costs no
  // memory; a small one into the buffer kept for them, then copied.
  const bool direct = bound > keptCapacity;
  unsigned char* out = output_.data.get();
  if (direct) {
    data.bytes.resize(bound);
    out = data.bytes.data();
  } else {
    output_.reserve(bound);
    out = output_.data.get();
  }
  const std::size_t deflated = libdeflate_deflate_compress(compressor_, in, size, out, bound);
  data.stored = deflated == 0 || deflated >= size;
  if (data.stored) {
    data.bytes.assign(in, in + size);
  } else if (direct) {
    data.bytes.resize(deflated);
  } else {
    data.bytes.assign(out, out + deflated);
  }
  input_.releaseAbove(keptCapacity);
  return data;
}

}  // namespace pkzip
