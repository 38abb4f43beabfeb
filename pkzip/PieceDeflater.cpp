#include "pkzip/PieceDeflater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

constexpr std::uint64_t window = 32 * 1024;

PackedPiece unreadable(const std::string& problem) {
  PackedPiece piece;
  piece.problem = problem;
  return piece;
}

// Reads length bytes at offset into out (to the end of the file when toEnd);
// false with errno set on an error, or with errno 0 when the file is shorter.
bool readAt(int fd, std::uint64_t offset, std::uint64_t length, bool toEnd, ByteBuffer& out) {
  out.resize(length + (toEnd ? 1 : 0));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (!toEnd) return true;
      out.resize(out.size() * 2);
    }
    const ssize_t n =
        ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  errno = 0;
  return toEnd || got == length;
}

}  // namespace

PieceDeflater::PieceDeflater(int level) : level_(level) {}

PieceDeflater::~PieceDeflater() {
  if (ready_) deflateEnd(&stream_);
}

PackedPiece PieceDeflater::pack(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                bool last) {
  const ReadOnlyFile file(path);
  struct stat info {};
  if (const char* problem = file.problem(info)) return unreadable(problem);
  PackedPiece piece;
  const std::uint64_t before = std::min(offset, window);
  if ((before > 0 && !readAt(file.fd, offset - before, before, false, dictionary_)) ||
      !readAt(file.fd, offset, length, last, piece.raw)) {
    return unreadable(errno != 0 ? std::strerror(errno) : "it shrank while it was read");
  }
  piece.readable = true;
  piece.size = piece.raw.size();
  piece.mode = info.st_mode;
  piece.modified = info.st_mtime;
  piece.crc = static_cast<std::uint32_t>(crc32_z(0, piece.raw.data(), piece.raw.size()));

  // One stream state a thread, reset for each piece: no allocation a piece.
  if (!ready_) {
    if (deflateInit2(&stream_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    ready_ = true;
  } else {
    deflateReset(&stream_);
  }
  if (before > 0) {
    deflateSetDictionary(&stream_, dictionary_.data(), static_cast<uInt>(before));
  }
  piece.deflated.resize(deflateBound(&stream_, piece.raw.size()) + 16);
  stream_.next_in = piece.raw.data();
  stream_.avail_in = static_cast<uInt>(piece.raw.size());
  stream_.next_out = piece.deflated.data();
  stream_.avail_out = static_cast<uInt>(piece.deflated.size());
  const int done = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (done != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0) throw std::bad_alloc();
  piece.deflated.resize(piece.deflated.size() - stream_.avail_out);
  return piece;
}

}  // namespace pkzip
