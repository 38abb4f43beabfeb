// The archive's writer copying kept bytes out of another file: exactly the bytes
// asked for, whether the kernel copies them or, where it will not (a source on
// another file system), they are read and written here; a source that cannot be
// read is the writer's error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "hostio/Fd.h"
#include "hostio/ReadWrite.h"
#include "pkzip/ArchiveWriter.h"
#include "tests/support/TempTree.h"

namespace {

constexpr std::size_t MiB = 1u << 20;

// Bytes that differ from their neighbours, so that a copy from a wrong place shows.
std::string numbered(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

hostio::Fd openOut(const std::string& path) {
  return hostio::Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

TEST(ArchiveWriterTest, CopiesExactlyTheBytesAskedForWhateverCopiesThem) {
  kvtest::TempTree tree;
  const std::string source = numbered(3 * MiB + 5);
  hostio::Fd inMemory(::memfd_create("kept entries", MFD_CLOEXEC));
  ASSERT_TRUE(inMemory.valid());
  ASSERT_EQ(hostio::writeAll(inMemory.get(), source.data(), source.size()), 0);
  const std::string sameDisk = tree.file("old.zip", source);
  hostio::Fd onDisk(::open(sameDisk.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(onDisk.valid());
  {
    // The memory file is the case to show: the kernel refuses its copy to the disk.
    hostio::Fd probe = openOut(tree.path("probe"));
    off_t in = 0;
    off_t out = 0;
    ASSERT_LT(::copy_file_range(inMemory.get(), &in, probe.get(), &out, 16, 0), 0)
        << "the kernel copies from a memory file here";
  }
  struct Source {
    const char* what;
    int fd;
  };
  for (const Source& from :
       {Source{"a memory file", inMemory.get()}, Source{"a file", onDisk.get()}}) {
    SCOPED_TRACE(from.what);
    const std::string path = tree.path("new.zip");
    hostio::Fd out = openOut(path);
    pkzip::ArchiveWriter writer(out.get());
    writer.append(std::vector<unsigned char>{'h', 'e', 'a', 'd'});
    // A few bytes (through the buffer), then more than the buffer holds three times
    // over from an odd place, then the rest.
    writer.copyFrom(from.fd, 7, 1000);
    writer.copyFrom(from.fd, 12345, 3 * MiB - 12345);
    writer.copyFrom(from.fd, 3 * MiB, 5);
    writer.flush();
    EXPECT_EQ(writer.error(), 0);
    EXPECT_EQ(writer.position(), 4 + 1000 + 3 * MiB - 12345 + 5);
    EXPECT_TRUE(kvtest::readFile(path) == "head" + source.substr(7, 1000) +
                                              source.substr(12345, 3 * MiB - 12345) +
                                              source.substr(3 * MiB))
        << "the copy differs";
  }
}

// A source that cannot be read, or that ends before the bytes asked for (the old
// archive changed meanwhile), is the writer's error, for a few bytes and for many.
TEST(ArchiveWriterTest, ASourceThatCannotBeReadOrEndsEarlyIsTheWritersError) {
  kvtest::TempTree tree;
  const std::string old = tree.file("old.zip", numbered(2 * MiB));
  hostio::Fd writeOnly(::open(old.c_str(), O_WRONLY | O_CLOEXEC));
  hostio::Fd readable(::open(old.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(writeOnly.valid() && readable.valid());
  struct Case {
    const char* what;
    int fd;
    std::uint64_t offset;
    std::uint64_t length;
    int error;
  };
  for (const Case& c : std::vector<Case>{
           {"a few bytes, not to be read", writeOnly.get(), 0, 1000, EBADF},
           {"many bytes, not to be read", writeOnly.get(), 0, 2 * MiB, EBADF},
           {"a few bytes past the end", readable.get(), 2 * MiB - 10, 1000, EIO},
           {"many bytes past the end", readable.get(), MiB, 2 * MiB, EIO},
       }) {
    SCOPED_TRACE(c.what);
    hostio::Fd out = openOut(tree.path("new.zip"));
    pkzip::ArchiveWriter writer(out.get());
    writer.copyFrom(c.fd, c.offset, c.length);
    writer.flush();
    EXPECT_EQ(writer.error(), c.error);
  }
}

// A long copy is made beside the writing, which goes on past it: the copy lands in
// its place whatever comes after it, and a cut made while it may still be going on
// leaves nothing of it past the cut.
TEST(ArchiveWriterTest, ALongCopyLandsInItsPlaceWhileTheWritingGoesOnPastIt) {
  kvtest::TempTree tree;
  const std::string source = numbered(6 * MiB);
  const std::string old = tree.file("old.zip", source);
  hostio::Fd from(::open(old.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(from.valid());
  const std::string after(2 * MiB + 3, 'x');
  const std::string whole = "HEAD" + source.substr(100, 5 * MiB) + after;
  const struct {
    const char* what;
    std::uint64_t cut;  // the length the archive is cut back to; none when whole
  } cases[] = {
      {"nothing cut", whole.size()},
      {"cut after the copy", 4 + 5 * MiB + 10},
      {"cut inside the copy", 4 + MiB + 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tree.path("new.zip");
    hostio::Fd out = openOut(path);
    pkzip::ArchiveWriter writer(out.get(), true);
    writer.append(std::vector<unsigned char>{'h', 'e', 'a', 'd'});
    writer.copyFrom(from.get(), 100, 5 * MiB);
    writer.append(std::vector<unsigned char>(after.begin(), after.end()));
    writer.overwrite(0, std::vector<unsigned char>{'H', 'E', 'A', 'D'});
    if (c.cut < whole.size()) writer.cutBack(c.cut);
    writer.flush();
    EXPECT_EQ(writer.error(), 0);
    EXPECT_EQ(writer.position(), c.cut);
    EXPECT_TRUE(kvtest::readFile(path) == whole.substr(0, c.cut)) << "the archive differs";
  }
}

}  // namespace
