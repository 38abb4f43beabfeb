// A piece of a large file read after the file changed: a file that no longer
// holds the bytes planned for the piece is unreadable, and says that it shrank.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/PieceDeflater.h"
#include "tests/support/TempTree.h"

namespace {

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
    pkzip::PieceDeflater deflater(6);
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
  pkzip::setPieceReadInterruptForTesting([] { return ++calls % 2 == 1; });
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
    pkzip::PieceDeflater deflater(6);
    const pkzip::PackedPiece piece = deflater.pack(path, c.offset, c.length, c.last);
    EXPECT_GE(calls - before, 2);  // each read met the signal first
    ASSERT_TRUE(piece.readable) << piece.problem;
    const std::uint64_t size = c.last ? data.size() - c.offset : c.length;
    EXPECT_EQ(piece.size, size);
    EXPECT_EQ(piece.crc,
              static_cast<std::uint32_t>(crc32_z(
                  0, reinterpret_cast<const unsigned char*>(data.data() + c.offset), size)));
  }
  pkzip::setPieceReadInterruptForTesting(nullptr);
}

}  // namespace
