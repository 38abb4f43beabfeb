#include "pkzip/PieceDeflater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

constexpr std::uint64_t window = 32 * 1024;
// The input buffer is kept from piece to piece up to this size; a last piece that
// grew with its file gives the rest back.
constexpr std::size_t keptInput = (256u << 10) + window + 1;

PieceReadInterrupt readInterrupt = nullptr;
PieceOpen pieceOpen = nullptr;

// The seam's signal: true when the read about to be made is to fail with EINTR.
bool interrupted() {
  if (readInterrupt == nullptr || !readInterrupt()) return false;
  errno = EINTR;
  return true;
}

PackedPiece unreadable(std::string problem) {
  PackedPiece piece;
  piece.problem = std::move(problem);
  return piece;
}

// Reads length bytes at offset into out (to the end of the file when toEnd): why
// they could not be read, empty when they were.
std::string readAt(int fd, std::uint64_t offset, std::uint64_t length, bool toEnd,
                   ByteBuffer& out) {
  out.resize(length + (toEnd ? 1 : 0));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (!toEnd) return {};
      out.resize(out.size() * 2);
    }
    const ssize_t n = interrupted() ? -1
                                    : ::pread(fd, out.data() + got, out.size() - got,
                                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return toEnd || got == length ? std::string() : std::string("it shrank while it was read");
}

}  // namespace

struct PieceDeflater::Stream {
  z_stream z{};
};

PieceDeflater::PieceDeflater(int level) : level_(level) {}

PieceDeflater::~PieceDeflater() {
  if (stream_) deflateEnd(&stream_->z);
}

PackedPiece PieceDeflater::pack(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                bool last) {
  if (pieceOpen != nullptr) pieceOpen(path);
  const ReadOnlyFile file(path);
  struct stat info {};
  if (const char* problem = file.problem(info)) return unreadable(problem);
  const std::uint64_t before = std::min(offset, window);
  if (std::string problem = readAt(file.fd(), offset - before, before + length, last, input_);
      !problem.empty()) {
    return unreadable(std::move(problem));
  }
  if (input_.size() < before) return unreadable("it shrank while it was read");
  PackedPiece piece;
  piece.readable = true;
  const unsigned char* bytes = input_.data() + before;
  piece.size = input_.size() - before;
  piece.mode = info.st_mode;
  piece.modified = info.st_mtime;
  piece.crc = static_cast<std::uint32_t>(crc32_z(0, bytes, piece.size));

  // One stream state a thread, reset for each piece: no allocation a piece.
  if (!stream_) {
    auto made = std::make_unique<Stream>();
    if (deflateInit2(&made->z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    stream_ = std::move(made);
  } else {
    deflateReset(&stream_->z);
  }
  z_stream& z = stream_->z;
  if (before > 0) deflateSetDictionary(&z, input_.data(), static_cast<uInt>(before));
  piece.deflated.resize(deflateBound(&z, piece.size) + 16);
  z.next_in = const_cast<unsigned char*>(bytes);
  z.avail_in = static_cast<uInt>(piece.size);
  z.next_out = piece.deflated.data();
  z.avail_out = static_cast<uInt>(piece.deflated.size());
  const int done = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (done != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw std::bad_alloc();
  piece.deflated.resize(piece.deflated.size() - z.avail_out);
  if (input_.capacity() > keptInput) ByteBuffer().swap(input_);
  return piece;
}

void setPieceReadInterruptForTesting(PieceReadInterrupt interrupt) {
  readInterrupt = interrupt;
}

void setPieceOpenForTesting(PieceOpen open) {
  pieceOpen = open;
}

}  // namespace pkzip
