// Updating an archive whose entries already hold some of the files as they are
// now: those entries are kept byte for byte, every other file is packed again, and
// the archive reads as a fresh pack of the files would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::entriesOf;
using kvtest::entryList;
using kvtest::expectUnzipTestPasses;
using kvtest::FixtureEntry;
using kvtest::readFile;
using kvtest::storedZip;

constexpr int storedMethod = 0;
constexpr int deflatedMethod = 8;

std::uint64_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// An entry's local record (header and data, its size as the header gives it) in
// an archive's bytes, found through its central record; empty when no entry has
// the name.
std::string localRecord(const std::string& archive, const std::string& name) {
  const std::size_t end = archive.rfind("PK\x05\x06");
  if (end == std::string::npos) return {};
  std::size_t at = le(archive, end + 16, 4);
  const std::size_t directoryEnd = at + le(archive, end + 12, 4);
  while (at < directoryEnd) {
    const std::size_t nameSize = le(archive, at + 28, 2);
    if (archive.compare(at + 46, nameSize, name) == 0 && nameSize == name.size()) {
      const std::size_t offset = le(archive, at + 42, 4);
      const std::size_t data =
          offset + 30 + le(archive, offset + 26, 2) + le(archive, offset + 28, 2);
      return archive.substr(offset, data + le(archive, offset + 18, 4) - offset);
    }
    at += 46 + nameSize + le(archive, at + 30, 2) + le(archive, at + 32, 2);
  }
  return {};
}

// A local time as a file's modification time; DOS keeps it to two seconds.
void setTime(const std::string& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string text(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// The fixture's entries are stored, made on Unix with mode 0644 and dated 1 January
// 2020 at midnight: a fresh pack would deflate their text, so an entry still stored
// after the update is the old one kept.
constexpr std::uint16_t y2020 = (40u << 9) | (1u << 5) | 1u;

class UnchangedFileTest : public kvtest::ShellFixture {
 protected:
  UnchangedFileTest() {
    tree.directory("c/MSGS");
    session->setDirectory('C', {"MSGS"});
  }
  std::string archive() const { return tree.path("c/MSGS/MSGS.ZIP"); }
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Updated {
    std::string before;  // the archive's bytes
    std::string after;
    decltype(entriesOf(std::string())) entries;  // after
  };
  // The archive of the old entries updated from the directory, which it must then
  // hold as now, unzip finding nothing wrong.
  Updated update(const std::vector<FixtureEntry>& old, const Files& now) {
    tree.file("c/MSGS/MSGS.ZIP", storedZip(old));
    Updated updated;
    updated.before = readFile(archive());
    const auto run = pkzip("MSGS.ZIP");
    EXPECT_EQ(run.status, 0) << run.err;
    expectUnzipTestPasses(archive());
    EXPECT_EQ(entryList(archive()), now);
    updated.after = readFile(archive());
    updated.entries = entriesOf(archive());
    return updated;
  }
  // A file of the directory as the fixture's entry of its name would hold it.
  std::string file(const std::string& name, const std::string& data,
                   fs::perms mode = fs::perms(0644)) {
    const std::string path = tree.file("c/MSGS/" + name, data, mode);
    setTime(path, 2020, 1, 1);
    return path;
  }
};

// Only an entry whose name, size, DOS time, mode and data are the file's, and whose
// local header agrees with its central record, is kept; the line for it shows the
// entry's sizes.
TEST_F(UnchangedFileTest, OnlyAnEntryThatHoldsTheFileAsItIsNowIsKept) {
  const std::string data = text("the same message line\n", 40);
  std::string changed = data;
  changed[100] = '#';
  FixtureEntry wide{"WIDE.MSG", data, y2020};  // its sizes in a ZIP64 block
  wide.sizesMaxed = true;
  kvtest::putLe(wide.centralExtra, 1, 2);
  kvtest::putLe(wide.centralExtra, 16, 2);
  kvtest::putLe(wide.centralExtra, data.size(), 8);
  kvtest::putLe(wide.centralExtra, data.size(), 8);
  std::string old = storedZip({wide,
                               {"KEPT.MSG", data, y2020},
                               {"SAME.MSG", data, y2020},
                               {"TOUCHED.MSG", data, y2020},
                               {"MODE.MSG", data, y2020},
                               {"CASE.MSG", data, y2020},
                               {"HEADER.MSG", data, y2020}});
  // A local header whose CRC is not its central record's: the entry is not trusted.
  const std::size_t header = old.find(localRecord(old, "HEADER.MSG"));
  old[header + 14] = static_cast<char>(old[header + 14] ^ 0x55);
  tree.file("c/MSGS/MSGS.ZIP", old);
  const std::string before = readFile(archive());
  file("KEPT.MSG", data);
  file("WIDE.MSG", data);
  file("SAME.MSG", changed);  // its data changed, its size and time did not
  setTime(file("TOUCHED.MSG", data), 2021, 6, 1);
  file("MODE.MSG", data, fs::perms(0600));
  file("case.msg", data);
  file("HEADER.MSG", data);

  const auto run = pkzip("MSGS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"  updating KEPT.MSG: 880 -> 880 bytes (0% saved)\n",
                           "  updating WIDE.MSG: 880 -> 880 bytes (0% saved)\n",
                           "7 files packed from C:\\MSGS, 7 entries in all"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
  expectUnzipTestPasses(archive());
  const std::string after = readFile(archive());
  for (const char* kept : {"KEPT.MSG", "WIDE.MSG"}) {
    EXPECT_EQ(localRecord(after, kept), localRecord(before, kept)) << kept;
  }
  const auto entries = entriesOf(archive());
  using Entry = std::pair<int, std::string>;
  const struct {
    const char* name;
    Entry entry;
  } expected[] = {
      {"KEPT.MSG", {storedMethod, data}},      {"WIDE.MSG", {storedMethod, data}},
      {"SAME.MSG", {deflatedMethod, changed}}, {"TOUCHED.MSG", {deflatedMethod, data}},
      {"MODE.MSG", {deflatedMethod, data}},    {"case.msg", {deflatedMethod, data}},
      {"HEADER.MSG", {deflatedMethod, data}},
  };
  EXPECT_EQ(entries.size(), std::size(expected));
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(entries.count(e.name), 1u);
    EXPECT_EQ(entries.at(e.name), e.entry);
  }
}

// Many entries, some of whose files changed while their size and time did not:
// the check of many files at once keeps the steps in their order.
TEST_F(UnchangedFileTest, KeptAndRepackedEntriesStayInTheirOrder) {
  std::vector<FixtureEntry> old;
  Files now;
  for (int i = 0; i < 700; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.MSG", i);
    const std::string data = text("message " + std::to_string(i) + " of the board\n", 1 + i % 50);
    old.push_back({name, data, y2020});
    std::string current = data;
    if (i % 7 == 3) current[0] = 'M';
    file(name, current);
    now.emplace_back(name, current);
  }
  const Updated updated = update(old, now);
  for (int i = 0; i < 700; ++i) {
    const std::string& name = now[static_cast<std::size_t>(i)].first;
    SCOPED_TRACE(name);
    const bool changed = i % 7 == 3;
    EXPECT_EQ(localRecord(updated.after, name) == localRecord(updated.before, name), !changed);
    // Short ones stay stored when packed again: deflating does not make them smaller.
    if (changed && updated.entries.at(name).second.size() > 200) {
      EXPECT_EQ(updated.entries.at(name).first, deflatedMethod);
    }
  }
}

// Large files among kept entries, one changed while its size and time did not and
// one as it was: the changed one is deflated anew in pieces while the entries
// around it are copied, and every entry stays in its place.
TEST_F(UnchangedFileTest, ALargeChangedFileAmongKeptEntriesIsPackedAnewInItsPlace) {
  std::vector<FixtureEntry> old;
  Files now;
  std::string large;
  for (int i = 0; large.size() < (3u << 20); ++i) {
    large += "line " + std::to_string(i * 7919 % 100003) + " of a large message base\n";
  }
  for (int i = 0; i < 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.MSG", i);
    std::string data = i % 40 == 20 ? large : text("message " + std::to_string(i) + "\n", 3);
    old.push_back({name, data, y2020});
    if (i == 60) data[data.size() / 2] = '#';  // the same size and time, other data
    file(name, data);
    now.emplace_back(name, data);
  }
  const Updated updated = update(old, now);
  for (const auto& [name, data] : now) {
    SCOPED_TRACE(name);
    const bool changed = name == "M0060.MSG";
    EXPECT_EQ(localRecord(updated.after, name) == localRecord(updated.before, name), !changed);
    if (changed) {
      EXPECT_EQ(updated.entries.at(name).first, deflatedMethod);
    }
  }
}

}  // namespace
