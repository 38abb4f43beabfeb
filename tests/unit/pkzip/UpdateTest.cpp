// Updating an archive that is there: what it held stays readable, a name is in it
// once, a damaged one is refused and left as it was, and temporaries of runs that
// died do not pile up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "pkzip/Report.h"
#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::entryList;
using kvtest::expectUnzipTestPasses;
using kvtest::FixtureEntry;
using kvtest::readFile;
using kvtest::storedZip;

// The archiver's error text as it writes it: fitted lines.
std::string errorLines(const std::string& text) {
  std::string lines;
  for (const std::string& line : pkzip::fitLines(text)) lines += line + "\n";
  return lines;
}

std::string le16(std::uint16_t value) {
  std::string bytes;
  kvtest::putLe(bytes, value, 2);
  return bytes;
}

class UpdateTest : public kvtest::ShellFixture {
 protected:
  UpdateTest() {
    tree.directory("c/MSGS");
    session->setDirectory('C', {"MSGS"});
  }
  std::string archive() const { return tree.path("c/MSGS/MSGS.ZIP"); }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : listing("c/MSGS")) {
      if (name.starts_with(".kvzip-")) found.push_back(name);
    }
    return found;
  }
};

// zip -P sets the data-descriptor flag on an encrypted entry and takes the check
// byte of its encryption header from the time: the entry is copied byte for byte.
TEST_F(UpdateTest, AnEncryptedEntryStaysReadableWithItsPassword) {
  tree.file("c/MSGS/OLD.TXT", "an old message kept under a password\n");
  kvtest::ProcessOptions options;
  options.directory = tree.path("c/MSGS");
  ASSERT_EQ(
      kvtest::runProcess("/usr/bin/zip", {"-q", "-P", "pw", "MSGS.ZIP", "OLD.TXT"}, options).status,
      0);
  fs::remove(tree.path("c/MSGS/OLD.TXT"));
  const std::string before = readFile(archive());
  tree.file("c/MSGS/M1.MSG", "first new message\n");
  tree.file("c/MSGS/M2.MSG", "second new message\n");

  const auto run = pkzip("MSGS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(archive(), "pw");
  // The old entry's local record (all that precedes the old directory) is there as it was.
  const std::string after = readFile(archive());
  const std::size_t directory = before.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  EXPECT_EQ(after.substr(0, directory), before.substr(0, directory));
}

// unzip -o restores the last entry of a name: with one entry a name, that is the
// file that was packed. A name the old archive held twice is named, and the newest
// copy is the one kept.
TEST_F(UpdateTest, ANameTwiceInTheOldArchiveIsInTheNewOneOnce) {
  const std::uint16_t y2019 = (39u << 9) | (1u << 5) | 1u;
  const std::uint16_t y2021 = (41u << 9) | (1u << 5) | 1u;
  tree.file("c/MSGS/MSGS.ZIP", storedZip({{"M0.MSG", "stale one", y2019},
                                          {"M1.MSG", "kept"},
                                          {"M0.MSG", "stale two", y2021},
                                          {"m2.msg", "newest copy", y2021},
                                          {"M2.MSG", "older copy", y2019}}));
  tree.file("c/MSGS/M0.MSG", "fresh\n");
  const auto run = pkzip("MSGS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("M0.MSG was in the archive 2 times"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("m2.msg was in the archive 2 times"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("  updating M0.MSG: 6 -> "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 file packed from C:\\MSGS, 3 entries in all"), std::string::npos)
      << run.out;
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entryList(archive()),
            (Entries{{"M0.MSG", "fresh\n"}, {"M1.MSG", "kept"}, {"m2.msg", "newest copy"}}));

  const std::string out = tree.directory("out");
  const auto unzip = kvtest::runProcess("/usr/bin/unzip", {"-o", "-q", archive(), "-d", out});
  ASSERT_EQ(unzip.status, 0) << unzip.err;
  EXPECT_EQ(readFile(out + "/M0.MSG"), "fresh\n");
}

// The names held more than once are told in the order of their names, not of how
// often they were there.
TEST_F(UpdateTest, NamesHeldTwiceAreToldInTheOrderOfTheirNames) {
  tree.file("c/MSGS/MSGS.ZIP", storedZip({{"B.MSG", "b one"},
                                          {"a.msg", "a one"},
                                          {"B.MSG", "b two"},
                                          {"a.msg", "a two"},
                                          {"a.msg", "a three"}}));
  tree.file("c/MSGS/NEW.MSG", "new\n");
  const auto run = pkzip("MSGS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  // By the names as DOS orders them, not by their bytes (where B comes before a).
  EXPECT_EQ(run.err,
            "  a.msg was in the archive 3 times: the newest copy kept\n"
            "  B.MSG was in the archive 2 times: the newest copy kept\n");
}

// An archive whose records do not add up is refused with what is wrong, and left as
// it was: nothing is written, no temporary stays behind.
TEST_F(UpdateTest, ADamagedArchiveIsRefusedWithItsDamageAndLeftAsItWas) {
  FixtureEntry old{"OLD.TXT", "old data"};
  FixtureEntry next{"NEXT.TXT", "next data"};
  auto with = [&](auto change) {
    FixtureEntry entry = old;
    change(entry);
    return storedZip({entry, next});
  };
  const struct {
    const char* what;
    std::string archive;
    const char* damage;
  } cases[] = {
      {"an extra block longer than the field",
       with([](FixtureEntry& e) { e.centralExtra = le16(0x5455) + le16(0xFF00) + "abcd"; }),
       "entry OLD.TXT: its extra field does not add up"},
      {"a header of an extra block cut short",
       with([](FixtureEntry& e) { e.centralExtra = le16(0x5455) + "a"; }),
       "entry OLD.TXT: its extra field does not add up"},
      {"ZIP64 sizes without their block", with([](FixtureEntry& e) { e.sizesMaxed = true; }),
       "entry OLD.TXT: its ZIP64 field is missing or short"},
      {"a ZIP64 block too short for the sizes", with([](FixtureEntry& e) {
         e.sizesMaxed = true;
         e.centralExtra = le16(1) + le16(8) + std::string(8, '\0');
       }),
       "entry OLD.TXT: its ZIP64 field is missing or short"},
      {"a local header offset that misses it", with([](FixtureEntry& e) { e.offsetBias = 3; }),
       "entry OLD.TXT: no local header where the directory says"},
      {"data longer than the room before the next entry",
       with([](FixtureEntry& e) { e.compressedBias = 40; }),
       "entry OLD.TXT: its data runs into the next record"},
      {"an entry count the directory does not hold", storedZip({old, next}, "", 3),
       "the end record counts 3 entries, the directory holds 2"},
      {"no end record", "just some text, no archive", "no end record (not a ZIP archive)"},
  };
  tree.file("c/MSGS/NEW.TXT", "new\n");
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.what);
    tree.file("c/MSGS/MSGS.ZIP", damaged.archive);
    const auto run = pkzip("MSGS.ZIP");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, errorLines("C:\\MSGS\\MSGS.ZIP not written: cannot read the archive "
                                  "that is there: " +
                                  std::string(damaged.damage)))
        << run.err;
    EXPECT_EQ(readFile(archive()), damaged.archive);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// The end record alone (22 bytes, here with a comment) is an archive of no entries.
TEST_F(UpdateTest, TheEmptyArchiveIsAnArchiveAndItsCommentIsKept) {
  tree.file("c/MSGS/MSGS.ZIP", storedZip({}, "the board's messages"));
  tree.file("c/MSGS/M1.MSG", "a message\n");
  const auto run = pkzip("MSGS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(archive());
  EXPECT_EQ(entryList(archive()),
            (std::vector<std::pair<std::string, std::string>>{{"M1.MSG", "a message\n"}}));
  const std::string bytes = readFile(archive());
  EXPECT_EQ(bytes.substr(bytes.size() - 20), "the board's messages");
}

// A temporary that no run holds is swept; one that a live run holds is named and
// left alone; a file whose name only begins like a temporary's is packed.
TEST_F(UpdateTest, TemporariesOfRunsThatDiedAreSweptAndLookAlikesPacked) {
  tree.file("c/MSGS/M1.MSG", "a message\n");
  tree.file("c/MSGS/.kvzip-Ab12Cd", "left by a run that died");
  tree.file("c/MSGS/.kvzip-notes.txt", "the sysop's own notes");
  tree.file("c/MSGS/.kvmove-list.txt", "the sysop's own list");
  const std::string live = tree.file("c/MSGS/.kvzip-Live01", "being written");
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto run = pkzip("MSGS.ZIP");
  ::close(held);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "  cannot read .kvzip-Live01: another run is writing it - not packed\n");
  EXPECT_EQ(temporaries(), (std::vector<std::string>{".kvzip-Live01", ".kvzip-notes.txt"}));
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entryList(archive()), (Entries{{".kvmove-list.txt", "the sysop's own list"},
                                           {".kvzip-notes.txt", "the sysop's own notes"},
                                           {"M1.MSG", "a message\n"}}));
}

// A run killed while it writes leaves its temporary; the next run in that
// directory removes it.
TEST_F(UpdateTest, TheTemporaryOfAKilledRunIsSweptByTheNextRun) {
  {
    std::ofstream big(tree.path("c/MSGS/BIG.DAT"), std::ios::binary);
    big << "start";
  }
  fs::resize_file(tree.path("c/MSGS/BIG.DAT"), 3ull << 30);  // sparse: zeros
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(tree.root().c_str()) != 0) ::_exit(127);
    ::execl(KV_BIN_DIR "/pkzip", "pkzip", "MSGS.ZIP", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporaries().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  ASSERT_EQ(temporaries().size(), 1u);

  fs::remove(tree.path("c/MSGS/BIG.DAT"));
  tree.file("c/MSGS/M1.MSG", "a message\n");
  const auto run = pkzip("MSGS.ZIP");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(listing("c/MSGS"), (std::vector<std::string>{"M1.MSG", "MSGS.ZIP"}));
}

}  // namespace
