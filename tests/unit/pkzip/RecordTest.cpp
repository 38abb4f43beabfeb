// The archiver's records read byte by byte: the name's UTF-8 flag, the host and
// mode of a new entry, a kept entry's local header as it was, and where a new entry's
// central record begins to need its ZIP64 block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/EntryRecords.h"
#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::FixtureEntry;
using kvtest::readFile;

std::uint64_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

struct CentralRecord {
  std::string name;
  std::uint16_t madeBy = 0;
  std::uint16_t flags = 0;
  std::uint32_t external = 0;
  std::uint64_t localOffset = 0;
};

// The central records of an archive without ZIP64 records, in their order.
std::vector<CentralRecord> centralRecords(const std::string& archive) {
  std::vector<CentralRecord> records;
  const std::size_t end = archive.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) {
    ADD_FAILURE() << "no end record";
    return records;
  }
  std::size_t at = le(archive, end + 16, 4);
  for (std::uint64_t i = le(archive, end + 10, 2); i > 0; --i) {
    EXPECT_EQ(le(archive, at, 4), 0x02014b50u) << "at " << at;
    CentralRecord record;
    record.madeBy = static_cast<std::uint16_t>(le(archive, at + 4, 2));
    record.flags = static_cast<std::uint16_t>(le(archive, at + 8, 2));
    const std::size_t nameSize = le(archive, at + 28, 2);
    record.external = static_cast<std::uint32_t>(le(archive, at + 38, 4));
    record.localOffset = le(archive, at + 42, 4);
    record.name = archive.substr(at + 46, nameSize);
    records.push_back(record);
    at += 46 + nameSize + le(archive, at + 30, 2) + le(archive, at + 32, 2);
  }
  return records;
}

// The local record at offset: its header, name, extra field and the data of size bytes.
std::string localRecord(const std::string& archive, std::uint64_t offset, std::size_t size) {
  return archive.substr(offset,
                        30 + le(archive, offset + 26, 2) + le(archive, offset + 28, 2) + size);
}

class RecordTest : public kvtest::ShellFixture {
 protected:
  RecordTest() {
    tree.directory("c/KV");
    session->setDirectory('C', {"KV"});
  }
  std::string archive() const { return tree.path("c/KV/MAIN.ZIP"); }

  // The old archive updated with one new file: its bytes after, checked by unzip.
  std::string updatedWithANewFile(const std::string& old) {
    tree.file("c/KV/MAIN.ZIP", old);
    tree.file("c/KV/NEW.TXT", "new\n");
    const auto run = pkzip("MAIN.ZIP");
    EXPECT_EQ(run.status, 0) << run.err;
    kvtest::expectUnzipTestPasses(archive());
    return readFile(archive());
  }
};

// Bit 11 says the name is UTF-8: set for a name that is UTF-8 and not ASCII, not
// for a plain one nor for a byte that cannot start a UTF-8 character (a DOS name).
// The host is Unix and the external attributes hold the file's mode.
TEST_F(RecordTest, NewEntriesSayTheirNamesAreUtf8OnlyWhenTheyAreAndKeepTheirMode) {
  struct Case {
    std::string name;
    bool utf8;
    fs::perms mode;
  };
  const std::vector<Case> cases = {
      {"\xE2\x82\xACURO.TXT", true, fs::perms(0644)},  // the euro sign: three bytes
      {"CAF\xC3\x89.TXT", true, fs::perms(0600)},      // E acute: two bytes
      {"\x82.TXT", false, fs::perms(0640)},            // a lone continuation byte
      {"PLAIN.TXT", false, fs::perms(0754)},
  };
  for (const Case& c : cases) tree.file("c/KV/" + c.name, "data of " + c.name + "\n", c.mode);
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<CentralRecord> records = centralRecords(readFile(archive()));
  ASSERT_EQ(records.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const CentralRecord& r) { return r.name == c.name; });
    ASSERT_NE(record, records.end());
    EXPECT_EQ((record->flags & 0x0800) != 0, c.utf8);
    EXPECT_EQ(record->madeBy >> 8, 3);  // Unix
    EXPECT_EQ(record->external >> 16, 0100000u | static_cast<unsigned>(c.mode));
  }
}

// A kept entry's local record is copied as it was, its extra field too, whether
// it is empty or holds a block.
TEST_F(RecordTest, AKeptEntrysLocalRecordIsCopiedAsItWas) {
  FixtureEntry bare("BARE.TXT", "bare data\n");
  FixtureEntry extra("EXTRA.TXT", "data after an extra field\n");
  extra.localExtra = std::string("\x66\x66\x05\x00hello", 9);
  const std::string old = kvtest::storedZip({bare, extra});
  const std::string now = updatedWithANewFile(old);
  const std::vector<CentralRecord> before = centralRecords(old);
  const std::vector<CentralRecord> after = centralRecords(now);
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const FixtureEntry& entry = i == 0 ? bare : extra;
    SCOPED_TRACE(entry.name);
    ASSERT_EQ(after[i].name, entry.name);
    EXPECT_EQ(localRecord(now, after[i].localOffset, entry.data.size()),
              localRecord(old, before[i].localOffset, entry.data.size()));
    EXPECT_EQ(le(now, after[i].localOffset + 28, 2), entry.localExtra.size());
  }
  const auto entries = kvtest::entriesOf(archive());
  EXPECT_EQ(entries.at("EXTRA.TXT").second, extra.data);
  EXPECT_EQ(entries.at("NEW.TXT").second, "new\n");
}

// A data descriptor after a kept entry's data is copied whole in each of its forms:
// with or without its signature, its sizes of 4 or of 8 bytes (here small values,
// which the 4-byte form would hold too).
TEST_F(RecordTest, AKeptEntrysDataDescriptorIsCopiedWholeInEachForm) {
  struct Case {
    const char* name;
    bool signature;
    int sizeBytes;
  };
  const std::vector<Case> cases = {
      {"SIGNED32.TXT", true, 4},
      {"BARE32.TXT", false, 4},
      {"SIGNED64.TXT", true, 8},
      {"BARE64.TXT", false, 8},
  };
  std::vector<FixtureEntry> entries;
  for (const Case& c : cases) {
    FixtureEntry entry(c.name, std::string("data with a descriptor after it: ") + c.name);
    if (c.signature) kvtest::putLe(entry.descriptor, 0x08074b50, 4);
    kvtest::putLe(entry.descriptor,
                  ::crc32(0, reinterpret_cast<const unsigned char*>(entry.data.data()),
                          static_cast<unsigned>(entry.data.size())),
                  4);
    kvtest::putLe(entry.descriptor, entry.data.size(), c.sizeBytes);
    kvtest::putLe(entry.descriptor, entry.data.size(), c.sizeBytes);
    entries.push_back(entry);
  }
  const std::string old = kvtest::storedZip(entries);
  tree.file("c/KV/MAIN.ZIP", old);
  kvtest::expectUnzipTestPasses(archive());  // the fixture itself is sound
  const std::string now = updatedWithANewFile(old);
  const std::vector<CentralRecord> before = centralRecords(old);
  const std::vector<CentralRecord> after = centralRecords(now);
  ASSERT_EQ(after.size(), entries.size() + 1);
  for (const FixtureEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const auto named = [&](const std::vector<CentralRecord>& records) {
      return std::find_if(records.begin(), records.end(),
                          [&](const CentralRecord& r) { return r.name == entry.name; });
    };
    ASSERT_NE(named(after), after.end());
    const std::size_t span = entry.data.size() + entry.descriptor.size();
    EXPECT_EQ(localRecord(now, named(after)->localOffset, span),
              localRecord(old, named(before)->localOffset, span));
  }
}

// The ZIP64 boundary of a new entry's central record: a size, packed size or offset
// of 0xFFFFFFFF (4 GiB - 1) is the mark that the value is in the ZIP64 block, so it
// goes there as any larger one does; one byte less fits the classic field. (The file
// itself would take some 30 s to pack: the archive's >4 GiB test runs the archiver.)
TEST(EntryRecordTest, ValuesFromFourGibibytesLessOneGoInTheZip64Block) {
  constexpr std::uint64_t limit = 0xFFFFFFFFull;
  struct Case {
    const char* what;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    std::uint64_t offset;
    std::vector<std::uint64_t> zip64;  // the block's values, in their order
  };
  for (const Case& c : std::vector<Case>{
           {"all one below", 1000, limit - 1, limit - 1, {}},
           {"a size of 4 GiB - 1", 1000, limit, 7, {limit}},
           {"a size of 4 GiB", 1000, limit + 1, 7, {limit + 1}},
           {"a packed size of 4 GiB - 1", limit, limit + 5, 7, {limit + 5, limit}},
           {"an offset of 4 GiB - 1", 1000, 2000, limit, {limit}},
       }) {
    SCOPED_TRACE(c.what);
    pkzip::NewEntry entry;
    entry.name = "BIG.DAT";
    entry.deflated = true;
    entry.compressed = c.compressed;
    entry.uncompressed = c.uncompressed;
    entry.offset = c.offset;
    std::vector<unsigned char> out;
    pkzip::appendCentralRecord(out, entry);
    const std::string record(out.begin(), out.end());
    const auto field = [&](std::uint64_t value) { return value >= limit ? limit : value; };
    EXPECT_EQ(le(record, 6, 2), c.zip64.empty() ? 20u : 45u);  // version needed
    EXPECT_EQ(le(record, 20, 4), field(c.compressed));
    EXPECT_EQ(le(record, 24, 4), field(c.uncompressed));
    EXPECT_EQ(le(record, 42, 4), field(c.offset));
    const std::size_t extraSize = le(record, 30, 2);
    ASSERT_EQ(record.size(), 46 + entry.name.size() + extraSize);
    if (c.zip64.empty()) {
      EXPECT_EQ(extraSize, 0u);
      continue;
    }
    const std::size_t block = 46 + entry.name.size();
    ASSERT_EQ(extraSize, 4 + 8 * c.zip64.size());
    EXPECT_EQ(le(record, block, 2), 1u);  // the ZIP64 block's tag
    EXPECT_EQ(le(record, block + 2, 2), 8 * c.zip64.size());
    for (std::size_t i = 0; i < c.zip64.size(); ++i) {
      EXPECT_EQ(le(record, block + 4 + 8 * i, 8), c.zip64[i]);
    }
  }
}

}  // namespace
