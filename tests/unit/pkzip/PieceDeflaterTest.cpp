// A large file's pieces, deflated each on its own, make one deflate stream in order,
// whatever bit their blocks end at; a piece of a file that changed since it was
// listed is unreadable, and says that it shrank.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pkzip/FileDeflater.h"
#include "pkzip/PieceDeflater.h"
#include "tests/support/TempTree.h"

namespace {

// Text of a few words in varying order, bytes without redundancy, zeros, and text
// and random bytes in turns (blocks of every kind: dynamic, stored, fixed).
std::string kindOf(const std::string& kind, std::size_t size) {
  std::mt19937 random(7);
  std::string bytes;
  bytes.reserve(size);
  const char* words[] = {"record ", "user ", "message ", "log ", "menu ", "12 ", "\r\n"};
  while (bytes.size() < size) {
    if (kind == "text" || (kind == "turns" && bytes.size() / 5000 % 2 == 0)) {
      bytes += words[random() % 7];
    } else if (kind == "zeros") {
      bytes += '\0';
    } else {
      bytes += static_cast<char>(random());
    }
  }
  bytes.resize(size);
  return bytes;
}

std::string inflated(const std::string& stream, std::size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(expected + 1, '\0');
  z.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<unsigned char*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = inflate(&z, Z_FINISH);
  EXPECT_EQ(done, Z_STREAM_END) << "the stream does not end where it should";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

TEST(PieceDeflaterTest, PiecesInOrderAreOneStreamZlibInflates) {
  kvtest::TempTree tree;
  constexpr std::size_t piece = 256u << 10;
  struct Case {
    const char* kind;
    std::size_t size;
    std::size_t pieceLength;
  };
  for (const Case& c : std::vector<Case>{
           {"text", piece - 1, piece},  // one piece, the last
           {"text", piece, piece},      // one piece, the last
           {"text", piece + 1, piece},  // a last piece of one byte
           {"text", 2 * piece, piece},  // two whole pieces
           {"turns", 2 * piece + 1, piece},
           {"text", 40 * 1000 + 17, 1000},    // many pieces, some of one fixed block
           {"random", 3 * piece + 5, piece},  // stored blocks
           {"zeros", 3 * piece, piece},
           {"turns", 5 * 65536 + 3, 65536},
       }) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size) + " in pieces of " +
                 std::to_string(c.pieceLength));
    const std::string data = kindOf(c.kind, c.size);
    const std::string path = tree.file("BIG.DAT", data);
    pkzip::FileDeflater whole(6);
    pkzip::PieceDeflater deflater(whole.compressor());
    std::string stream;
    std::uint32_t crc = 0;
    for (std::size_t offset = 0;; offset += c.pieceLength) {
      const bool last = offset + c.pieceLength >= c.size;
      const pkzip::PackedPiece part = deflater.pack(path, offset, last ? 0 : c.pieceLength, last);
      ASSERT_TRUE(part.readable) << part.problem;
      EXPECT_EQ(part.size, last ? c.size - offset : c.pieceLength);
      stream.append(part.deflated.begin(), part.deflated.end());
      crc =
          static_cast<std::uint32_t>(crc32_combine(crc, part.crc, static_cast<z_off_t>(part.size)));
      if (last) break;
    }
    EXPECT_TRUE(inflated(stream, data.size()) == data) << "the stream does not give the file back";
    EXPECT_EQ(crc, static_cast<std::uint32_t>(crc32_z(
                       0, reinterpret_cast<const unsigned char*>(data.data()), data.size())));
  }
}

TEST(PieceDeflaterTest, AFileThatShrankSinceThePlanIsNamedSo) {
  kvtest::TempTree tree;
  const std::string data(100000, 'x');
  const std::string path = tree.file("BIG.DAT", data);
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::uint64_t length;
    bool last;
    bool readable;
  };
  for (const Case& c : std::vector<Case>{
           {"the first piece, as planned", 0, 60000, false, true},
           {"a middle piece, as planned", 60000, 40000, false, true},
           {"the last piece, to the end", 60000, 0, true, true},
           {"a piece past the end", 60000, 50000, false, false},
           {"a piece after the end", 150000, 10000, false, false},
           {"the last piece, after the end", 150000, 0, true, false},
       }) {
    SCOPED_TRACE(c.what);
    pkzip::FileDeflater whole(6);
    pkzip::PieceDeflater deflater(whole.compressor());
    const pkzip::PackedPiece piece = deflater.pack(path, c.offset, c.length, c.last);
    EXPECT_EQ(piece.readable, c.readable);
    if (!c.readable) {
      EXPECT_EQ(piece.problem, "it shrank while it was read");
      continue;
    }
    const std::uint64_t size = c.last ? data.size() - c.offset : c.length;
    EXPECT_EQ(piece.size, size);
    EXPECT_EQ(piece.crc,
              static_cast<std::uint32_t>(crc32_z(
                  0, reinterpret_cast<const unsigned char*>(data.data() + c.offset), size)));
  }
}

// A signal met by the reads of a piece, the one at the end of the file among them:
// each read is retried, and the piece ends whole.
TEST(PieceDeflaterTest, AReadInterruptedBySignalStillEndsWhole) {
  kvtest::TempTree tree;
  std::string data(300000, ' ');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i * 7 % 26);
  const std::string path = tree.file("BIG.DAT", data);
  static int calls = 0;
  calls = 0;
  pkzip::PieceReading reading;
  reading.transfers.pread = [](int fd, void* buffer, std::size_t size, off_t offset) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::pread(fd, buffer, size, offset);
  };
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::uint64_t length;
    bool last;
  };
  for (const Case& c : std::vector<Case>{
           {"a middle piece", 100000, 100000, false},
           {"the last piece, to the end", 100000, 0, true},
       }) {
    SCOPED_TRACE(c.what);
    const int before = calls;
    pkzip::FileDeflater whole(6);
    pkzip::PieceDeflater deflater(whole.compressor(), reading);
    const pkzip::PackedPiece piece = deflater.pack(path, c.offset, c.length, c.last);
    EXPECT_GE(calls - before, 2);  // each read met the signal first
    ASSERT_TRUE(piece.readable) << piece.problem;
    const std::uint64_t size = c.last ? data.size() - c.offset : c.length;
    EXPECT_EQ(piece.size, size);
    EXPECT_EQ(piece.crc,
              static_cast<std::uint32_t>(crc32_z(
                  0, reinterpret_cast<const unsigned char*>(data.data() + c.offset), size)));
  }
}

}  // namespace
