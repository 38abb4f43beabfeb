#include "pkzip/PieceDeflater.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "hostio/ReadWrite.h"
#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

// The input buffer is kept from piece to piece up to this size (a piece of the
// pipeline's, and the byte that finds a last piece's end); a last piece that grew
// with its file gives the rest back.
constexpr std::size_t keptInput = (256u << 10) + 1;
// What the walk of a piece's blocks inflates into, a piece at a time.
constexpr std::size_t scratchSize = 32u << 10;
// An empty stored block's lengths (its header's three bits come before them), and
// the most a piece grows by that block.
constexpr std::array<unsigned char, 4> emptyStored{0x00, 0x00, 0xFF, 0xFF};
constexpr std::size_t continuation = 1 + emptyStored.size();

PackedPiece unreadable(std::string problem) {
  PackedPiece piece;
  piece.problem = std::move(problem);
  return piece;
}

// Reads length bytes at offset into out (to the end of the file when toEnd): why
// they could not be read, empty when they were.
std::string readAt(int fd, std::uint64_t offset, std::uint64_t length, bool toEnd, ByteBuffer& out,
                   const hostio::Transfers& calls) {
  out.resize(length + (toEnd ? 1 : 0));
  std::size_t got = 0;
  for (;;) {
    int error = 0;
    got += hostio::readAt(fd, out.data() + got, out.size() - got, offset + got, error, calls);
    if (error != 0) return std::strerror(error);
    if (got < out.size() || !toEnd) break;
    out.resize(out.size() * 2);  // the file grew: read on to its end
  }
  out.resize(got);
  return toEnd || got == length ? std::string() : std::string("it shrank while it was read");
}

}  // namespace

struct PieceDeflater::Walker {
  z_stream z{};
  ByteBuffer scratch = ByteBuffer(scratchSize);  // the inflated bytes, thrown away
};

PieceDeflater::PieceDeflater(libdeflate_compressor& compressor, const PieceReading& reading)
    : compressor_(compressor), reading_(reading) {}

PieceDeflater::~PieceDeflater() {
  if (walker_) inflateEnd(&walker_->z);
}

// Inflating with Z_BLOCK stops after each block's end, where data_type tells the
// unused bits of the last byte taken and whether the block was the final one: so
// the bit where each block starts, and where the final one ends, are known.
void PieceDeflater::continueStream(ByteBuffer& deflated) {
  if (!walker_) {
    auto made = std::make_unique<Walker>();
    if (inflateInit2(&made->z, -15) != Z_OK) throw std::bad_alloc();
    walker_ = std::move(made);
  } else {
    inflateReset(&walker_->z);
  }
  z_stream& z = walker_->z;
  z.next_in = deflated.data();
  z.avail_in = static_cast<uInt>(deflated.size());
  std::uint64_t finalStart = 0;  // the bit where the block being walked starts
  std::uint64_t finalEnd = 0;
  for (;;) {
    z.next_out = walker_->scratch.data();
    z.avail_out = static_cast<uInt>(walker_->scratch.size());
    const int done = inflate(&z, Z_BLOCK);
    if (done != Z_OK) throw std::logic_error("its deflated piece does not inflate");
    if ((z.data_type & 128) == 0) continue;
    const std::uint64_t bit = (deflated.size() - z.avail_in) * 8 - (z.data_type & 7);
    if ((z.data_type & 64) != 0) {
      finalEnd = bit;
      break;
    }
    finalStart = bit;
  }
  deflated[finalStart / 8] &= static_cast<unsigned char>(~(1u << (finalStart % 8)));
  // After the final block's last bit: zeros, for the three bits of a stored block's
  // header (not final) and up to the byte boundary, then its lengths.
  const std::size_t end = static_cast<std::size_t>(finalEnd / 8);
  const std::size_t padded = static_cast<std::size_t>((finalEnd + 3 + 7) / 8);
  if (finalEnd % 8 != 0) deflated[end] &= static_cast<unsigned char>((1u << (finalEnd % 8)) - 1);
  deflated.resize(padded + emptyStored.size());
  std::fill(deflated.begin() + static_cast<std::ptrdiff_t>(end + (finalEnd % 8 != 0 ? 1 : 0)),
            deflated.begin() + static_cast<std::ptrdiff_t>(padded), 0);
  std::copy(emptyStored.begin(), emptyStored.end(),
            deflated.begin() + static_cast<std::ptrdiff_t>(padded));
}

PackedPiece PieceDeflater::pack(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                bool last) {
  if (reading_.beforeOpen != nullptr) reading_.beforeOpen(path);
  const ReadOnlyFile file(path);
  struct stat info {};
  if (Outcome failure = file.check(info)) return unreadable(failure->text());
  // The pieces before this one, read from the file's bytes up to offset, are no
  // longer all there.
  if (static_cast<std::uint64_t>(info.st_size) < offset) {
    return unreadable("it shrank while it was read");
  }
  if (std::string problem = readAt(file.fd(), offset, length, last, input_, reading_.transfers);
      !problem.empty()) {
    return unreadable(std::move(problem));
  }
  PackedPiece piece;
  piece.readable = true;
  piece.size = input_.size();
  piece.mode = info.st_mode;
  piece.modified = info.st_mtime;
  piece.crc = libdeflate_crc32(0, input_.data(), input_.size());
  const std::size_t bound = libdeflate_deflate_compress_bound(&compressor_, input_.size());
  piece.deflated.resize(bound + continuation);
  const std::size_t deflated = libdeflate_deflate_compress(
      &compressor_, input_.data(), input_.size(), piece.deflated.data(), bound);
  if (deflated == 0) throw std::logic_error("a piece does not fit its bound");
  piece.deflated.resize(deflated);
  if (!last) continueStream(piece.deflated);
  if (input_.capacity() > keptInput) ByteBuffer().swap(input_);
  return piece;
}

}  // namespace pkzip
