#pragma once
// Deflates a large file in pieces on many cores at once, as one deflate stream:
// each piece but the last ends on a byte boundary with an empty stored block (a
// sync flush) and no final block, so the pieces in order are the file's stream; a
// piece after the first starts from the 32 KiB before it as its dictionary, so
// matches across the cut are not lost. libdeflate has neither, so this is zlib,
// whose state stays inside the deflater.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "pkzip/ByteBuffer.h"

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

class PieceDeflater {
 public:
  // level: zlib's 1 to 9.
  explicit PieceDeflater(int level);
  ~PieceDeflater();
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  // The bytes of the file at path from offset: length of them, or to the end of the
  // file for the last piece (which also ends the stream).
  PackedPiece pack(const std::string& path, std::uint64_t offset, std::uint64_t length, bool last);

 private:
  struct Stream;  // zlib's stream state, made at the first piece and reset for each
  int level_;
  std::unique_ptr<Stream> stream_;
  ByteBuffer input_;  // the dictionary, then the piece: reused from piece to piece
};

// Test seam: when set, asked before each read of a piece's file; true makes that
// read fail with EINTR, as a signal arriving there would.
using PieceReadInterrupt = bool (*)();
void setPieceReadInterruptForTesting(PieceReadInterrupt interrupt);

// Test seam: when set, called with a piece's path (on the thread that packs it) right
// before its file is opened, so a test can change what the path names after the
// listing and before the reading.
using PieceOpen = void (*)(const std::string& path);
void setPieceOpenForTesting(PieceOpen open);

}  // namespace pkzip
