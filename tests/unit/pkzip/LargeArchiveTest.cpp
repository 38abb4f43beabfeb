// Archives past the classic format's limits: 65,535 entries and more need the ZIP64
// end records, a file of 4 GiB or more its ZIP64 sizes, and an archive that has
// them is updated like any other.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

using kvtest::expectUnzipTestPasses;

class LargeArchiveTest : public kvtest::ShellFixture {
 protected:
  LargeArchiveTest() {
    tree.directory("c/MANY");
    session->setDirectory('C', {"MANY"});
  }
  static std::string numbered(int i) { return "F" + std::to_string(100000 + i) + ".TXT"; }
  void files(int from, int to) {
    for (int i = from; i < to; ++i) {
      std::ofstream(tree.path("c/MANY/" + numbered(i))) << "file " << i << "\n";
    }
  }
};

TEST_F(LargeArchiveTest, SixtySixThousandFilesMakeAnArchiveUnzipReads) {
  files(0, 66000);
  const auto run = pkzip("MANY.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("C:\\MANY\\MANY.ZIP: 66000 files packed from C:\\MANY, 66000 entries in "
                         "all\n"),
            std::string::npos);
  expectUnzipTestPasses(tree.path("c/MANY/MANY.ZIP"));
  const auto entries = kvtest::entriesOf(tree.path("c/MANY/MANY.ZIP"));
  ASSERT_EQ(entries.size(), 66000u);
  EXPECT_EQ(entries.at(numbered(65999)).second, "file 65999\n");
}

TEST_F(LargeArchiveTest, AZip64ArchiveOfSeventyThousandEntriesIsUpdated) {
  std::vector<kvtest::FixtureEntry> old;
  for (int i = 0; i < 70000; ++i) old.push_back({numbered(i), "old " + std::to_string(i)});
  tree.file("c/MANY/MANY.ZIP", kvtest::storedZip(old));
  expectUnzipTestPasses(tree.path("c/MANY/MANY.ZIP"));  // the fixture itself is sound
  files(69990, 70010);                                  // ten replace old entries, ten are new
  const auto run = pkzip("MANY.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("20 files packed from C:\\MANY, 70010 entries in all\n"),
            std::string::npos)
      << run.out.substr(run.out.size() - 200);
  expectUnzipTestPasses(tree.path("c/MANY/MANY.ZIP"));
  const auto entries = kvtest::entriesOf(tree.path("c/MANY/MANY.ZIP"));
  ASSERT_EQ(entries.size(), 70010u);
  EXPECT_EQ(entries.at(numbered(5)).second, "old 5");
  EXPECT_EQ(entries.at(numbered(69995)).second, "file 69995\n");
  EXPECT_EQ(entries.at(numbered(70005)).second, "file 70005\n");
  // And the next run reads what this one wrote.
  std::ofstream(tree.path("c/MANY/" + numbered(0))) << "changed\n";
  const auto again = pkzip("MANY.ZIP");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(kvtest::entriesOf(tree.path("c/MANY/MANY.ZIP")).at(numbered(0)).second, "changed\n");
}

// A sparse file of zeros past 4 GiB: streamed in pieces, its sizes in ZIP64 fields,
// and kept as it was by the next run; one of 4 GiB - 2 beside it needs none in its
// central record (its local header has them: it was near 4 GiB when listed), and
// one of 4 GiB - 1 - 64 MiB is the first size near enough to have them there.
TEST_F(LargeArchiveTest, AFileOfMoreThanFourGibibytesGetsZip64Sizes) {
  constexpr std::uint64_t size = (4ull << 30) + 5;
  {
    std::ofstream big(tree.path("c/MANY/BIG.DAT"), std::ios::binary);
    big << "start";
  }
  std::filesystem::resize_file(tree.path("c/MANY/BIG.DAT"), size);
  // And one a byte short of 4 GiB - 1, the largest size the classic fields hold.
  constexpr std::uint64_t edge = (4ull << 30) - 2;
  std::ofstream(tree.path("c/MANY/EDGE.DAT"), std::ios::binary) << "edge";
  std::filesystem::resize_file(tree.path("c/MANY/EDGE.DAT"), edge);
  constexpr std::uint64_t margin = 0xFBFFFFFFull;
  std::ofstream(tree.path("c/MANY/MARGIN.DAT"), std::ios::binary) << "margin";
  std::filesystem::resize_file(tree.path("c/MANY/MARGIN.DAT"), margin);
  const auto run = pkzip("MANY.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  packing  BIG.DAT: " + std::to_string(size) + " -> "), std::string::npos)
      << run.out;
  {
    // EDGE.DAT's central record: its size in the classic field, no ZIP64 block.
    const std::string bytes = kvtest::readFile(tree.path("c/MANY/MANY.ZIP"));
    const std::string name = "EDGE.DAT";
    std::size_t at = std::string::npos;
    for (std::size_t found = bytes.find(name); found != std::string::npos;
         found = bytes.find(name, found + 1)) {
      if (found >= 46 && bytes.compare(found - 46, 4, "PK\x01\x02") == 0) at = found - 46;
    }
    ASSERT_NE(at, std::string::npos);
    const auto le = [&](std::size_t from, int length) {
      std::uint64_t value = 0;
      for (int i = length - 1; i >= 0; --i) {
        value =
            (value << 8) | static_cast<unsigned char>(bytes.at(from + static_cast<std::size_t>(i)));
      }
      return value;
    };
    EXPECT_EQ(le(at + 24, 4), edge);  // uncompressed size
    EXPECT_EQ(le(at + 30, 2), 0u);    // extra field length
    // MARGIN.DAT's local header: its sizes in a ZIP64 block.
    const std::string margined = "MARGIN.DAT";
    std::size_t header = std::string::npos;
    for (std::size_t found = bytes.find(margined); found != std::string::npos;
         found = bytes.find(margined, found + 1)) {
      if (found >= 30 && bytes.compare(found - 30, 4, "PK\x03\x04") == 0) header = found - 30;
    }
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(le(header + 28, 2), 20u);                   // extra field length
    EXPECT_EQ(le(header + 30 + margined.size(), 2), 1u);  // the ZIP64 block's tag
    EXPECT_EQ(le(header + 34 + margined.size(), 8), margin);
  }
  std::filesystem::remove(tree.path("c/MANY/MARGIN.DAT"));
  std::filesystem::remove(tree.path("c/MANY/EDGE.DAT"));
  std::filesystem::remove(tree.path("c/MANY/BIG.DAT"));
  files(0, 1);
  const auto again = pkzip("MANY.ZIP");
  ASSERT_EQ(again.status, 0) << again.err;
  expectUnzipTestPasses(tree.path("c/MANY/MANY.ZIP"));
  const auto listing =
      kvtest::runProcess("/usr/bin/unzip", {"-Z", "-l", tree.path("c/MANY/MANY.ZIP")});
  EXPECT_NE(listing.out.find(std::to_string(size)), std::string::npos) << listing.out;
}

}  // namespace
