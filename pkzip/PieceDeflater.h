#pragma once
// Deflates a large file in pieces on many cores at once, as one deflate stream.
// Each piece is deflated on its own by libdeflate, whose output always ends with a
// final block: for a piece but the last, its blocks are walked (zlib's inflate,
// stopping at each block's end) to find that block, whose final bit is cleared, and
// where it ends, after which an empty stored block brings the piece to a byte
// boundary, as a sync flush would. The pieces in order are then the file's stream.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "hostio/ReadWrite.h"
#include "pkzip/ByteBuffer.h"

struct libdeflate_compressor;

namespace pkzip {

struct PackedPiece {
  bool readable = false;
  std::string problem;  // why it could not be read, when not readable
  std::uint32_t crc = 0;
  mode_t mode = 0;
  std::time_t modified = 0;
  bool last = false;       // it ends its file's stream
  std::uint64_t size = 0;  // of the piece's bytes
  ByteBuffer deflated;     // its part of the deflate stream
};

// How a piece's file is read: the system's reads, and nothing before the open, unless
// a test replaces them: its reads fail on demand (with EINTR, as a signal arriving
// there would), or beforeOpen, called with a piece's path (on the thread that packs
// it) right before its file is opened, changes what the path names after the
// listing and before the reading.
struct PieceReading {
  hostio::Transfers transfers;
  void (*beforeOpen)(const std::string& path) = nullptr;
};

class PieceDeflater {
 public:
  // compressor: libdeflate's, borrowed for as long as this deflater is used.
  explicit PieceDeflater(libdeflate_compressor& compressor, const PieceReading& reading = {});
  ~PieceDeflater();
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  // The bytes of the file at path from offset: length of them, or to the end of the
  // file for the last piece (which also ends the stream).
  PackedPiece pack(const std::string& path, std::uint64_t offset, std::uint64_t length, bool last);

 private:
  struct Walker;  // zlib's inflate state, made at the first piece that is not last
  // Makes the piece's stream go on: its final block no longer final, and an empty
  // stored block after it.
  void continueStream(ByteBuffer& deflated);

  libdeflate_compressor& compressor_;
  PieceReading reading_;
  std::unique_ptr<Walker> walker_;
  ByteBuffer input_;  // the piece: reused from piece to piece
};

}  // namespace pkzip
