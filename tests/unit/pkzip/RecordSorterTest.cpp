// Records kept past the memory given and sorted in bounded memory: a spill reads
// back what was appended, across memory and its file, between any two of its
// places and by several readers at once; a sorter yields what a stable sort of the
// same records yields, however many runs it wrote.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pkzip/ByteSpill.h"
#include "pkzip/RecordSorter.h"
#include "pkzip/RecordSpill.h"
#include "pkzip/UnnamedFile.h"
#include "tests/support/TempTree.h"

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// Records of a fixed seed: one in eight empty, one in eight of `largest` bytes, the
// rest short. A non-empty record starts with one of three bytes (NUL among them),
// then its serial number (so records that compare equal by the first byte differ),
// then random bytes with many NULs.
std::vector<std::string> randomRecords(unsigned seed, std::size_t count, std::size_t largest) {
  std::mt19937 random(seed);
  const char firsts[] = {'\0', 'a', 'b'};
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned kind = random() % 8;
    std::string record;
    if (kind != 0) {
      record.push_back(firsts[random() % 3]);
      for (int b = 0; b < 4; ++b) record.push_back(static_cast<char>(i >> (8 * b)));
      const std::size_t size = kind == 1 ? largest : 5 + random() % 60;
      while (record.size() < size) {
        record.push_back(random() % 4 == 0 ? '\0' : static_cast<char>(random()));
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Compares the first bytes alone (an empty record first): most records tie.
bool byFirstByte(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() && !b.empty();
  return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
}

bool byAllBytes(std::string_view a, std::string_view b) {
  return a < b;
}

std::vector<std::string> readAll(pkzip::RecordSpill::Reader reader) {
  std::vector<std::string> records;
  std::string record;
  while (reader.next(record)) records.push_back(record);
  EXPECT_EQ(reader.error(), 0);
  return records;
}

std::vector<std::string> between(const std::vector<std::string>& records, std::size_t from,
                                 std::size_t to) {
  return {records.begin() + static_cast<std::ptrdiff_t>(from),
          records.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A spill of records with the place of each (and the end) kept.
struct FilledSpill {
  FilledSpill(const std::string& directory, std::size_t heldInMemory,
              std::vector<std::string> appended)
      : records(std::move(appended)), spill(directory, heldInMemory) {
    for (const std::string& record : records) {
      places.push_back(spill.position());
      spill.append(record);
    }
    places.push_back(spill.position());
  }

  std::vector<std::string> records;
  pkzip::RecordSpill spill;
  std::vector<std::uint64_t> places;
};

// About 1.3 MiB of records, ten of them of 100 KiB or more: larger than any reader's
// buffer here, and more than the spill keeps in memory before it writes to its file.
std::vector<std::string> spillRecords() {
  std::vector<std::string> records = randomRecords(7, 3000, 2 * KiB);
  for (std::size_t i = 0; i < 10; ++i) {
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(i * 300 + 150),
                   std::string(100 * KiB + i * 1001, static_cast<char>('A' + i)));
  }
  return records;
}

TEST(RecordSpillTest, ReadsBackWhatWasAppendedBetweenAnyTwoPlaces) {
  kvtest::TempTree tree;
  const std::vector<std::string> records = spillRecords();
  struct Case {
    const char* what;
    std::size_t heldInMemory;
    std::size_t buffer;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing held in memory", 0, 64 * KiB},
           {"a few bytes held in memory", 5, 64 * KiB},
           {"part held in memory", 600 * KiB, 64 * KiB},
           {"all held in memory", 64 * MiB, 64 * KiB},
           {"a buffer shorter than a length", 0, 3},
           {"a buffer shorter than most records", 0, 1000},
       }) {
    SCOPED_TRACE(c.what);
    const FilledSpill filled(tree.directory("spill"), c.heldInMemory, records);
    const pkzip::RecordSpill& spill = filled.spill;
    ASSERT_EQ(spill.error(), 0);
    EXPECT_EQ(spill.count(), records.size());
    EXPECT_EQ(readAll(spill.read(0, spill.position(), c.buffer)), records);

    const std::size_t n = records.size();
    struct Range {
      std::size_t from;
      std::size_t to;
    };
    for (const Range& r : std::vector<Range>{{0, n},
                                             {0, 0},
                                             {n, n},
                                             {1, n - 1},
                                             {150, 151},
                                             {149, 152},
                                             {1000, 2500},
                                             {n / 2, n}}) {
      SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
      EXPECT_EQ(readAll(spill.read(filled.places[r.from], filled.places[r.to], c.buffer)),
                between(records, r.from, r.to));
    }
    // With no end given, a reader reads to the last record.
    EXPECT_EQ(readAll(spill.read(filled.places[n - 5])), between(records, n - 5, n));

    // Two readers over overlapping ranges, their reads interleaved.
    auto whole = spill.read(0, spill.position(), c.buffer);
    auto part = spill.read(filled.places[n / 3], filled.places[n - 10], c.buffer);
    std::vector<std::string> fromWhole, fromPart;
    std::string record;
    for (bool wholeLeft = true, partLeft = true; wholeLeft || partLeft;) {
      if (wholeLeft && (wholeLeft = whole.next(record))) fromWhole.push_back(record);
      if (partLeft && (partLeft = part.next(record))) fromPart.push_back(record);
    }
    EXPECT_EQ(fromWhole, records);
    EXPECT_EQ(fromPart, between(records, n / 3, n - 10));
    EXPECT_EQ(whole.error(), 0);
    EXPECT_EQ(part.error(), 0);
  }
}

TEST(RecordSpillTest, ReadersOnSeveralThreadsReadTheSameRecords) {
  kvtest::TempTree tree;
  const FilledSpill filled(tree.directory("spill"), 0, spillRecords());
  ASSERT_EQ(filled.spill.error(), 0);
  const std::size_t n = filled.records.size();
  struct Range {
    std::size_t from;
    std::size_t to;
    std::size_t buffer;
  };
  const std::vector<Range> ranges = {
      {0, n, 64 * KiB}, {0, n, 1000},         {n / 4, 3 * n / 4, 4 * KiB},
      {n / 2, n, 7},    {0, n / 2, 64 * KiB},
  };
  std::vector<std::vector<std::string>> got(ranges.size());
  std::vector<int> errors(ranges.size(), -1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < ranges.size(); ++t) {
    threads.emplace_back([&, t] {
      auto reader = filled.spill.read(filled.places[ranges[t].from], filled.places[ranges[t].to],
                                      ranges[t].buffer);
      std::string record;
      while (reader.next(record)) got[t].push_back(record);
      errors[t] = reader.error();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < ranges.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(errors[t], 0);
    EXPECT_EQ(got[t], between(filled.records, ranges[t].from, ranges[t].to));
  }
}

// The file is made in the directory given, and only when memory is full: a directory
// that does not exist fails the spill that needs a file, not one that stays within
// its memory. In a directory that exists, the file leaves no name there.
TEST(RecordSpillTest, TheFileIsMadeInTheDirectoryGivenWhenMemoryIsFull) {
  kvtest::TempTree tree;
  const std::vector<std::string> records = spillRecords();
  const std::string missing = tree.path("missing");

  const FilledSpill overflowing(missing, 0, records);
  EXPECT_NE(overflowing.spill.error(), 0);
  EXPECT_EQ(overflowing.spill.count(), records.size());

  const FilledSpill withinMemory(missing, 64 * MiB, records);
  EXPECT_EQ(withinMemory.spill.error(), 0);
  EXPECT_EQ(readAll(withinMemory.spill.read()), records);

  const std::string directory = tree.directory("spill");
  const FilledSpill spilled(directory, 0, records);
  EXPECT_EQ(spilled.spill.error(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(directory));
  EXPECT_EQ(readAll(spilled.spill.read()), records);
}

// Where the file system cannot make a file of no name (a FAT floppy through FUSE),
// the file is made under a temporary's name and unlinked at once: it works as one
// and leaves no name behind. A directory where no file can be made is the error.
TEST(UnnamedFileTest, WhereTheFileSystemCannotMakeOneANamedFileIsUnlinkedAtOnce) {
  kvtest::TempTree tree;
  const pkzip::OpenUnnamed refused = [](const std::string&) {
    errno = EOPNOTSUPP;
    return -1;
  };
  const std::string directory = tree.directory("spill");
  int error = 0;
  const hostio::Fd fd = pkzip::unnamedFile(directory, error, refused);
  ASSERT_TRUE(fd.valid()) << error;
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::filesystem::is_empty(directory));
  const std::string bytes = "bytes past the memory";
  ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  std::string back(bytes.size(), '\0');
  ASSERT_EQ(::pread(fd.get(), back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, bytes);

  int missing = 0;
  EXPECT_FALSE(pkzip::unnamedFile(tree.path("missing"), missing, refused).valid());
  EXPECT_EQ(missing, ENOENT);
}

// Bytes (the new central directory) stay in memory up to the limit given; past it
// they go to the file a piece at a time, less than a piece staying in memory; the
// file holds them all in order, and all of them reach the archive.
TEST(ByteSpillTest, BytesPastTheMemoryGivenGoToOneFileAPieceAtATime) {
  kvtest::TempTree tree;
  const std::string directory = tree.directory("spill");
  constexpr std::size_t piece = pkzip::ByteSpill::pieceSize;
  pkzip::ByteSpill spill(directory, 2 * piece);
  std::mt19937 random(3);
  std::string all;
  const auto add = [&](std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(random());
      spill.pending().push_back(byte);
      all.push_back(static_cast<char>(byte));
    }
    spill.settle();
  };
  struct Step {
    const char* what;
    std::size_t added;
    std::uint64_t spilled;  // then: in the file
    std::size_t held;       // and in memory
  };
  for (const Step& step : std::vector<Step>{
           {"a piece", piece, 0, piece},
           {"up to the limit", piece, 0, 2 * piece},
           {"a third piece: past it", piece, 3 * piece, 0},
           {"less than a piece", piece - 1, 3 * piece, piece - 1},
           {"a piece's last byte", 1, 4 * piece, 0},
           {"some more", 10, 4 * piece, 10},
       }) {
    SCOPED_TRACE(step.what);
    add(step.added);
    EXPECT_EQ(spill.error(), 0);
    EXPECT_EQ(spill.size(), all.size());
    EXPECT_EQ(spill.spilled(), step.spilled);
    EXPECT_EQ(spill.held().size(), step.held);
  }
  std::string inFile(spill.spilled(), '\0');
  ASSERT_EQ(::pread(spill.fd(), inFile.data(), inFile.size(), 0),
            static_cast<ssize_t>(inFile.size()));
  EXPECT_TRUE(inFile == all.substr(0, inFile.size())) << "the file differs";
  EXPECT_TRUE(std::filesystem::is_empty(directory));

  const std::string archive = tree.path("archive");
  const int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  pkzip::ArchiveWriter writer(fd);
  spill.writeTo(writer);
  writer.flush();
  EXPECT_EQ(writer.error(), 0);
  ::close(fd);
  EXPECT_TRUE(kvtest::readFile(archive) == all) << "the archive differs";
}

std::vector<std::string> drain(pkzip::RecordSorter::Merged& merged) {
  std::vector<std::string> records;
  std::string record;
  while (merged.next(record)) records.push_back(record);
  return records;
}

TEST(RecordSorterTest, YieldsTheRecordsAsAStableSortDoes) {
  kvtest::TempTree tree;
  struct Case {
    const char* what;
    std::size_t heldInMemory;
    std::size_t count;
    std::size_t largest;
    pkzip::RecordSorter::Less less;
    bool inMemory;  // so sorted where no file can be made
  };
  for (const Case& c : std::vector<Case>{
           {"no records", 256, 0, 0, byFirstByte, false},
           {"no records, in memory", 64 * MiB, 0, 0, byFirstByte, true},
           {"one run, in memory", 64 * MiB, 3000, 6 * KiB, byFirstByte, true},
           {"each record a run of its own", 0, 300, 5 * KiB, byFirstByte, false},
           {"many small runs", 256, 500, 2 * KiB, byFirstByte, false},
           {"many runs through the file, records past the buffers", 4 * KiB, 3000, 6 * KiB,
            byFirstByte, false},
           {"many runs, every byte compared", KiB, 2000, 3 * KiB, byAllBytes, false},
           {"runs longer than the spill keeps in memory", MiB, 3000, 6 * KiB, byAllBytes, false},
           // Runs are merged some dozens at a time: this many take two passes first.
           {"more runs than one merge takes, merged in passes", 0, 5000, 100, byFirstByte, false},
       }) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> records = randomRecords(11, c.count, c.largest);
    pkzip::RecordSorter sorter(c.inMemory ? tree.path("missing") : tree.directory("runs"),
                               c.heldInMemory, c.less);
    for (const std::string& record : records) sorter.add(record);
    EXPECT_EQ(sorter.count(), records.size());

    std::vector<std::string> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return c.less(a, b); });
    pkzip::RecordSorter::Merged merged = sorter.sorted();
    EXPECT_EQ(drain(merged), expected);
    EXPECT_EQ(merged.error(), 0);
    std::string record;
    EXPECT_FALSE(merged.next(record));
  }
}

// Runs that cannot be written are an error, not a shorter list.
TEST(RecordSorterTest, RunsThatCannotBeWrittenAreAnError) {
  kvtest::TempTree tree;
  const std::vector<std::string> records = randomRecords(5, 3000, 6 * KiB);
  pkzip::RecordSorter sorter(tree.path("missing"), 4 * KiB, byFirstByte);
  for (const std::string& record : records) sorter.add(record);
  pkzip::RecordSorter::Merged merged = sorter.sorted();
  EXPECT_LT(drain(merged).size(), records.size());
  EXPECT_NE(merged.error(), 0);
}

}  // namespace
