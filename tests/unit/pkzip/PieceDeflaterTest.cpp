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

}  // namespace
