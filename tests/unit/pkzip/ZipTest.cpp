#include <gtest/gtest.h>
#include <libdeflate.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <utility>

#include "dosfs/Drives.h"
#include "pkzip/PackList.h"
#include "pkzip/PieceDeflater.h"
#include "pkzip/Report.h"
#include "pkzip/ZipPacker.h"
#include "tests/support/ScopedMount.h"
#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::entriesOf;
using kvtest::expectUnzipTestPasses;
using kvtest::readFile;

std::string text(const std::string& line, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += line + std::to_string(i) + "\n";
  return result;
}

std::string noise(std::size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class ZipTest : public kvtest::ShellFixture {
 protected:
  ZipTest() {
    tree.file("c/KV/USERS.DAT", text("user record ", 500));
    tree.file("c/KV/CONFIG.SYS", "FILES=30\n");
    tree.file("c/KV/LOG.TXT", text("log line ", 200));
    tree.file("c/KV/SUB/INNER.DAT", "inner");
    fs::create_symlink(tree.path("c/KV/USERS.DAT"), tree.path("c/KV/LINK.DAT"));
    session->setDirectory('C', {"KV"});
  }
};

TEST_F(ZipTest, PacksTheFilesOfTheCurrentDirectoryAndTheFilesItsLinksName) {
  fs::create_directory_symlink(tree.path("c/KV/SUB"), tree.path("c/KV/SUBLINK"));
  tree.file("c/KV/.kvzip-Ab12Cd", "left by an archiver run that died");
  tree.file("c/KV/NOISE.BIN", noise(3000));
  tree.file("c/KV/EMPTY.TXT", "");
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 6u);
  // Deflated where that makes it smaller, else stored; a link under its own name
  // with its target's data.
  const std::map<std::string, std::pair<int, std::string>> expected = {
      {"CONFIG.SYS", {ZIP_CM_STORE, "FILES=30\n"}},
      {"EMPTY.TXT", {ZIP_CM_STORE, ""}},
      {"LINK.DAT", {ZIP_CM_DEFLATE, readFile(tree.path("c/KV/USERS.DAT"))}},
      {"LOG.TXT", {ZIP_CM_DEFLATE, text("log line ", 200)}},
      {"NOISE.BIN", {ZIP_CM_STORE, noise(3000)}},
      {"USERS.DAT", {ZIP_CM_DEFLATE, text("user record ", 500)}},
  };
  for (const auto& [name, entry] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    EXPECT_EQ(entries.at(name).first, entry.first);
    EXPECT_EQ(entries.at(name).second, entry.second);
  }
  EXPECT_NE(run.out.find("  packing  USERS.DAT: 7890 -> "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  packing  NOISE.BIN: 3000 -> 3000 bytes (0% saved)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("C:\\KV\\MAIN.ZIP: 6 files packed from C:\\KV, 6 entries in all\n"),
            std::string::npos)
      << run.out;
  // The temporary of a run that died is swept, not packed.
  EXPECT_EQ(listing("c/KV"),
            (std::vector<std::string>{"CONFIG.SYS", "EMPTY.TXT", "LINK.DAT", "LOG.TXT", "MAIN.ZIP",
                                      "NOISE.BIN", "SUB", "SUBLINK", "USERS.DAT"}));
}

TEST_F(ZipTest, AddsToTheArchiveThatIsThereReplacingSameNamedEntries) {
  ASSERT_EQ(pkzip("MAIN.ZIP").status, 0);
  tree.file("c/KV/USERS.DAT", "changed\n");
  fs::remove(tree.path("c/KV/LOG.TXT"));
  tree.file("c/KV/NEW.TXT", "new\n");
  const auto run = pkzip("main");  // no extension, other case: the same MAIN.ZIP
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  updating USERS.DAT: 8 -> "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  packing  NEW.TXT: 4 -> "), std::string::npos) << run.out;
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.at("USERS.DAT").second, "changed\n");
  EXPECT_EQ(entries.at("LINK.DAT").second, "changed\n");
  EXPECT_EQ(entries.at("LOG.TXT").second, text("log line ", 200));  // kept from before
  EXPECT_EQ(entries.at("NEW.TXT").second, "new\n");
  EXPECT_EQ(entries.count("MAIN.ZIP"), 0u);
  EXPECT_EQ(listing("c/KV"), (std::vector<std::string>{"CONFIG.SYS", "LINK.DAT", "MAIN.ZIP",
                                                       "NEW.TXT", "SUB", "USERS.DAT"}));
}

// A link in the packed folder that names the archive is the archive under another
// name: packing it would put the old archive into the new one.
TEST_F(ZipTest, ALinkNamingTheArchiveIsNotPackedIntoIt) {
  ASSERT_EQ(pkzip("MAIN.ZIP").status, 0);
  fs::create_symlink(tree.path("c/KV/MAIN.ZIP"), tree.path("c/KV/SELF.ZIP"));
  fs::create_symlink("MAIN.ZIP", tree.path("c/KV/HERE.ZIP"));
  tree.file("c/KV/NEW.TXT", "new\n");
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("SELF.ZIP"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("HERE.ZIP"), std::string::npos) << run.out;
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  EXPECT_EQ(entries.count("SELF.ZIP"), 0u);
  EXPECT_EQ(entries.count("HERE.ZIP"), 0u);
  EXPECT_EQ(entries.count("MAIN.ZIP"), 0u);
  EXPECT_EQ(entries.at("NEW.TXT").second, "new\n");
  EXPECT_EQ(entries.size(), 5u);
}

// Only the archive itself is left out: a file of its name in the packed folder,
// when the archive is made on another drive, is a file like any other.
TEST_F(ZipTest, AnArchiveOnAnotherDrivePacksTheFileOfItsNameHere) {
  tree.file("c/KV/MAIN.ZIP", "a file of the folder, not the archive");
  const auto run = pkzip("A:\\MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string archive = tree.path("a/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  EXPECT_EQ(entries.size(), 5u);
  ASSERT_EQ(entries.count("MAIN.ZIP"), 1u);
  EXPECT_EQ(entries.at("MAIN.ZIP").second, "a file of the folder, not the archive");
  EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), "a file of the folder, not the archive");
}

// A file the host reports as empty that holds data when read (a process's map,
// handed over a page at a time): all of it is packed, not the size the listing
// gave. On one core, so that one buffer reads the files in their order: alone, the
// buffer grows for it; after a larger file, the buffer asks for more than a page.
TEST_F(ZipTest, AFileWhoseSizeTheHostGivesAsNoneIsPackedWhole) {
  struct OneCore {  // this thread's, and so the archiver's, for the test
    OneCore() {
      ::sched_getaffinity(0, sizeof all, &all);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(::sched_getcpu(), &one);
      pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() { ::sched_setaffinity(0, sizeof all, &all); }
    cpu_set_t all;
    bool pinned = false;
  } core;
  ASSERT_TRUE(core.pinned);
  for (const bool afterALargerFile : {false, true}) {
    SCOPED_TRACE(afterALargerFile ? "after a larger file" : "alone");
    fs::remove_all(tree.path("c/PROC"));
    tree.directory("c/PROC");
    if (afterALargerFile) tree.file("c/PROC/A.TXT", text("a line before the map ", 1000));
    fs::create_symlink("/proc/self/maps", tree.path("c/PROC/MAPS.TXT"));
    session->setDirectory('C', {"PROC"});
    const auto run = pkzip("PROC.ZIP");
    ASSERT_EQ(run.status, 0) << run.err;
    expectUnzipTestPasses(tree.path("c/PROC/PROC.ZIP"));
    const std::string maps = entriesOf(tree.path("c/PROC/PROC.ZIP")).at("MAPS.TXT").second;
    // The archiver's own map: its program, its stack, whole lines to the end.
    EXPECT_NE(maps.find("/pkzip\n"), std::string::npos) << maps;
    EXPECT_NE(maps.find("[stack]\n"), std::string::npos) << maps;
    EXPECT_TRUE(maps.ends_with("\n")) << maps;
    EXPECT_NE(run.out.find("  packing  MAPS.TXT: " + std::to_string(maps.size()) + " -> "),
              std::string::npos)
        << run.out;
  }
}

// A folder the archiver may not write in: permission bits hold only for an
// unprivileged user, so the archiver runs as one (see the unreadable file's test).
TEST_F(ZipTest, AFolderThatCannotBeWrittenNamesItsError) {
  for (const char* file : {"USERS.DAT", "CONFIG.SYS", "LOG.TXT"}) {
    fs::permissions(tree.path(std::string("c/KV/") + file), fs::perms(0644));
  }
  fs::permissions(tree.path("c/KV"), fs::perms(0755));
  fs::permissions(tree.path("a"), fs::perms(0755));
  const auto run = runUnprivileged("pkzip", "A:\\MAIN.ZIP", "c/KV");
  if (::geteuid() != 0 && ::access(tree.path("a").c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user writes where permission bits forbid it";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "A:\\MAIN.ZIP not written: cannot write there (Permission denied)\n");
  EXPECT_EQ(listing("a"), std::vector<std::string>{});
}

TEST_F(ZipTest, ADirectoryWithoutFilesGivesNoArchive) {
  tree.directory("c/KV/EMPTY/DEEPER");
  session->setDirectory('C', {"KV", "EMPTY"});
  const auto run = pkzip("EMPTY.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Nothing to pack: C:\\KV\\EMPTY holds no files\n");
  EXPECT_EQ(listing("c/KV/EMPTY"), std::vector<std::string>{"DEEPER"});
}

// Entries of an archive made elsewhere (extra fields, a data descriptor after the
// data of one made from a pipe) are copied as they are.
TEST_F(ZipTest, KeepsTheEntriesOfAnArchiveMadeByAnotherArchiver) {
  tree.file("c/KV/OLD.TXT", text("old line ", 300));
  kvtest::ProcessOptions options;
  options.directory = tree.path("c/KV");
  // Written to a pipe: zip cannot go back, so a data descriptor follows the data.
  ASSERT_EQ(
      kvtest::runProcess("/bin/sh", {"-c", "/usr/bin/zip -q - OLD.TXT | cat > MAIN.ZIP"}, options)
          .status,
      0);
  options.input = text("piped line ", 300);
  ASSERT_EQ(kvtest::runProcess("/usr/bin/zip", {"-q", "MAIN.ZIP", "-"}, options).status, 0);
  fs::remove(tree.path("c/KV/OLD.TXT"));
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(tree.path("c/KV/MAIN.ZIP"));
  const auto entries = entriesOf(tree.path("c/KV/MAIN.ZIP"));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries.at("OLD.TXT").second, text("old line ", 300));
  EXPECT_EQ(entries.at("-").second, text("piped line ", 300));
  EXPECT_EQ(entries.at("USERS.DAT").second, text("user record ", 500));
}

TEST_F(ZipTest, LeavesAFileThatIsNoArchiveAlone) {
  tree.file("c/KV/MAIN.ZIP", "not a zip");
  const auto run = pkzip("MAIN.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("C:\\KV\\MAIN.ZIP not written: cannot read the archive", 0), 0u)
      << run.err;
  EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), "not a zip");
}

TEST_F(ZipTest, AnArchiveTooBigForTheFloppyIsNotLeftBehind) {
  tree.file("a/BIG.DAT", noise(900000));
  session->setCurrentDrive('A');
  const auto run = pkzip("BIG.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Disk full on A: - A:\\BIG.ZIP not written\n");
  EXPECT_EQ(listing("a"), std::vector<std::string>{"BIG.DAT"});
}

// The host's own "no space left": a tiny file system in C:, which only root may
// mount; the files packed are outside it, the archive inside.
TEST_F(ZipTest, AWriteTheHostFindsNoRoomForIsADiskFullAndLeavesNoTemporary) {
  const auto tiny = kvtest::ScopedMount::tmpfs(tree.directory("c/KV/TINY"), 64 * 1024);
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount here: " << tiny.why();
  tree.file("c/KV/NOISE.BIN", noise(400000));
  const auto run = pkzip("C:\\KV\\TINY\\BIG.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Disk full on C: - C:\\KV\\TINY\\BIG.ZIP not written\n");
  EXPECT_TRUE(fs::is_empty(tree.path("c/KV/TINY")));
}

// An update whose kept entries no longer fit beside the old archive: the copy of
// them (made beside the writing) finds no room, which is a disk full, and the old
// archive stays as it was.
TEST_F(ZipTest, AnUpdateWhoseKeptEntriesFindNoRoomIsADiskFullThatKeepsTheOldArchive) {
  const auto tiny = kvtest::ScopedMount::tmpfs(tree.directory("c/KV/TINY"), 1024 * 1024);
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount here: " << tiny.why();
  tree.file("c/KV/NOISE.BIN", noise(600000));
  ASSERT_EQ(pkzip("C:\\KV\\TINY\\BIG.ZIP").status, 0);
  const std::string archive = tree.path("c/KV/TINY/BIG.ZIP");
  const std::string before = readFile(archive);
  tree.file("c/KV/NEW.TXT", "a file more\n");
  const auto run = pkzip("C:\\KV\\TINY\\BIG.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Disk full on C: - C:\\KV\\TINY\\BIG.ZIP not written\n");
  EXPECT_TRUE(readFile(archive) == before) << "the old archive changed";
  EXPECT_EQ(listing("c/KV/TINY"), std::vector<std::string>{"BIG.ZIP"});
}

TEST_F(ZipTest, RunsThroughTheInterpreterAlongThePath) {
  kvtest::ProcessOptions options;
  options.environment = {{"PATH", "D:\\"}};
  const auto run = command("PKZIP MAIN.ZIP", "", options);
  EXPECT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(tree.path("c/KV/MAIN.ZIP"));
  EXPECT_EQ(entriesOf(tree.path("c/KV/MAIN.ZIP")).size(), 4u);
}

// A file the archiver may not read: permission bits hold only for an unprivileged
// user, so the tree is opened to one and the archiver runs as it (from a copy that
// it can reach) when the tests run as root.
TEST_F(ZipTest, AFileThatCannotBeReadIsNamedAndTheRestIsPacked) {
  for (const char* directory : {"c", "c/KV"})
    fs::permissions(tree.path(directory), fs::perms(0777));
  for (const char* file : {"USERS.DAT", "CONFIG.SYS", "LOG.TXT"}) {
    fs::permissions(tree.path(std::string("c/KV/") + file), fs::perms(0644));
  }
  auto pack = [&] { return runUnprivileged("pkzip", "MAIN.ZIP", "c/KV"); };

  ASSERT_EQ(pack().status, 0);
  tree.file("c/KV/LOG.TXT", "new log\n", fs::perms(0644));
  fs::permissions(tree.path("c/KV/USERS.DAT"), fs::perms(0));
  const auto run = pack();
  fs::permissions(tree.path("c/KV/USERS.DAT"), fs::perms(0644));
  if (::geteuid() != 0 && ::access(tree.path("c/KV/USERS.DAT").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user reads files without read permission";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "  cannot read LINK.DAT: Permission denied - not packed\n"
            "  cannot read USERS.DAT: Permission denied - not packed\n");
  EXPECT_NE(run.out.find("  updating LOG.TXT: 8 -> "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("C:\\KV\\MAIN.ZIP: 2 files packed from C:\\KV, 2 files not read, 4 "
                         "entries in all\n"),
            std::string::npos)
      << run.out;
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  EXPECT_EQ(entries.at("LOG.TXT").second, "new log\n");
  // The entry packed before is kept: nothing that was backed up is lost.
  EXPECT_EQ(entries.at("USERS.DAT").second, text("user record ", 500));
  EXPECT_EQ(entries.at("LINK.DAT").second, text("user record ", 500));
}

TEST_F(ZipTest, ALinkWhoseTargetIsGoneIsNamedAndNothingPackedIsAFailure) {
  tree.directory("c/KV/ONLY");
  fs::create_symlink(tree.path("c/KV/ONLY/GONE.DAT"), tree.path("c/KV/ONLY/LOST.DAT"));
  session->setDirectory('C', {"KV", "ONLY"});
  const auto nothing = pkzip("ONLY.ZIP");
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err,
            "  cannot read LOST.DAT: No such file or directory - not packed\n"
            "Nothing packed: no file of C:\\KV\\ONLY could be read - C:\\KV\\ONLY\\ONLY.ZIP not\n"
            "  written\n");
  EXPECT_EQ(listing("c/KV/ONLY"), std::vector<std::string>{"LOST.DAT"});

  tree.file("c/KV/ONLY/HERE.TXT", "here\n");
  const auto some = pkzip("ONLY.ZIP");
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err, "  cannot read LOST.DAT: No such file or directory - not packed\n");
  EXPECT_EQ(some.out,
            "  packing  HERE.TXT: 5 -> 5 bytes (0% saved)\n"
            "C:\\KV\\ONLY\\ONLY.ZIP: 1 file packed from C:\\KV\\ONLY, 1 file not read, 1 entry in\n"
            "  all\n");
  EXPECT_EQ(entriesOf(tree.path("c/KV/ONLY/ONLY.ZIP")).at("HERE.TXT").second, "here\n");
}

// A file that opens but whose read fails: the archiver's own memory at offset 0,
// which is not mapped.
TEST_F(ZipTest, AFileWhoseReadFailsAfterItOpensIsNamedWithItsErrorAndTheRestIsPacked) {
  fs::create_symlink("/proc/self/mem", tree.path("c/KV/MEM.DAT"));
  const auto run = pkzip("MAIN.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "  cannot read MEM.DAT: Input/output error - not packed\n");
  EXPECT_NE(run.out.find("C:\\KV\\MAIN.ZIP: 4 files packed from C:\\KV, 1 file not read, 4 "
                         "entries in all\n"),
            std::string::npos)
      << run.out;
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  EXPECT_EQ(entries.count("MEM.DAT"), 0u);
  EXPECT_EQ(entries.at("USERS.DAT").second, text("user record ", 500));
  EXPECT_EQ(entries.at("CONFIG.SYS").second, "FILES=30\n");
}

// A file large enough to be streamed in pieces that, after the listing, is a FIFO or
// a file whose read fails when its pieces are read (packed in this process, so that
// the seam makes the change before every piece's open): it is named with its
// error, and the rest is packed.
TEST_F(ZipTest, AStreamedFileChangedAfterTheListingIsNamedAndTheRestIsPacked) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    const char* problem;
  };
  for (const Case& c : std::vector<Case>{
           {"swapped for a FIFO",
            [](const std::string& path) {
              fs::remove(path);
              ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            },
            "it is no longer a file"},
           {"failing to read",
            [](const std::string& path) {
              fs::remove(path);
              fs::create_symlink("/proc/self/mem", path);
            },
            "Input/output error"},
       }) {
    SCOPED_TRACE(c.what);
    fs::remove(tree.path("c/KV/BIG.DAT"));
    tree.file("c/KV/BIG.DAT", text("a large file's line ", 300000));  // some 7 MiB
    const std::string directory = tree.path("c/KV");
    const std::string archive = tree.path("c/KV/MAIN.ZIP");
    pkzip::PackList list = pkzip::packList(directory, archive, "MAIN.ZIP");
    ASSERT_EQ(list.files.count(), 5u);
    // Once, before the first piece opens; the pieces' threads wait for it.
    static void (*change)(const std::string&) = nullptr;
    static std::mutex lock;
    change = c.change;
    pkzip::PieceReading reading;
    reading.beforeOpen = [](const std::string& path) {
      const std::lock_guard held(lock);
      if (change != nullptr) std::exchange(change, nullptr)(path);
    };
    const pkzip::PackResult result =
        pkzip::packFiles(session->drives(), 'C', archive, directory, list.files, nullptr, reading);
    ASSERT_TRUE(result.ok) << result.problem;
    ASSERT_EQ(result.unread.size(), 1u);
    EXPECT_EQ(result.unread[0].name, "BIG.DAT");
    EXPECT_EQ(result.unread[0].problem, c.problem);
    EXPECT_EQ(result.packed.count(), 4u);
    expectUnzipTestPasses(archive);
    const auto entries = entriesOf(archive);
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.count("BIG.DAT"), 0u);
    EXPECT_EQ(entries.at("USERS.DAT").second, text("user record ", 500));
    EXPECT_EQ(entries.at("LOG.TXT").second, text("log line ", 200));
    fs::remove(archive);
  }
}

// Each file's line is out as soon as the file is in the archive: the line of the
// small file before a large one is there to read while the large one's pieces are
// still to be read.
TEST_F(ZipTest, AFilesLineIsOutBeforeTheFilesAfterItAreRead) {
  tree.directory("c/PROG");
  tree.file("c/PROG/A.TXT", text("a small file's line ", 100));
  tree.file("c/PROG/Z.DAT", text("a large file's line ", 300000));  // some 8 MB: in pieces
  const std::string directory = tree.path("c/PROG");
  const std::string archive = tree.path("c/PROG/PROG.ZIP");
  pkzip::PackList list = pkzip::packList(directory, archive, "PROG.ZIP");
  int lines[2];
  ASSERT_EQ(::pipe(lines), 0);
  std::FILE* out = ::fdopen(lines[1], "w");
  ASSERT_NE(out, nullptr);
  // What the pipe holds when the first piece of Z.DAT is about to be read (waited
  // for a while, as the writer may not be there yet).
  static int reader = -1;
  static std::string seen;
  static bool looked = false;
  static std::mutex lock;
  reader = lines[0];
  seen.clear();
  looked = false;
  pkzip::PieceReading reading;
  reading.beforeOpen = [](const std::string&) {
    const std::lock_guard held(lock);
    if (std::exchange(looked, true)) return;
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return;
    char bytes[200];
    const ssize_t n = ::read(reader, bytes, sizeof bytes);
    if (n > 0) seen.assign(bytes, static_cast<std::size_t>(n));
  };
  pkzip::ProgressLines progress(out);
  const pkzip::PackResult result =
      pkzip::packFiles(session->drives(), 'C', archive, directory, list.files, &progress, reading);
  std::fclose(out);
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_TRUE(looked);
  // A's whole line, and nothing of Z's.
  EXPECT_TRUE(seen.starts_with("  packing  A.TXT: 2290 -> ") && seen.ends_with("% saved)\n") &&
              seen.find("Z.DAT") == std::string::npos)
      << seen;
  std::string rest;
  char bytes[4096];
  for (ssize_t n; (n = ::read(lines[0], bytes, sizeof bytes)) > 0;) rest.append(bytes, n);
  ::close(lines[0]);
  EXPECT_TRUE(rest.starts_with("  packing  Z.DAT: 7988890 -> ")) << rest;
  expectUnzipTestPasses(archive);
}

// Two names, in one argument or in two, are one too many: nothing is packed.
TEST_F(ZipTest, TwoNamesAreAUsageError) {
  kvtest::ProcessOptions options;
  options.directory = tree.root();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"A.ZIP", "B.ZIP"}, std::vector<std::string>{"A.ZIP B.ZIP"}}) {
    SCOPED_TRACE(args.size());
    const auto run = kvtest::runProcess(KV_BIN_DIR "/pkzip", args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Usage: pkzip NAME.ZIP  (packs every file of the current directory)\n");
  }
  EXPECT_EQ(listing("c/KV"),
            (std::vector<std::string>{"CONFIG.SYS", "LINK.DAT", "LOG.TXT", "SUB", "USERS.DAT"}));
}

TEST_F(ZipTest, ALeadingDashIsAnOptionItDoesNotHave) {
  for (const char* option : {"-x", "--bogus", "-"}) {
    SCOPED_TRACE(option);
    const auto run = pkzip(option);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              std::string("pkzip: unknown option ") + option +
                  "\nUsage: pkzip NAME.ZIP  (packs every file of the current directory)\n");
  }
  EXPECT_EQ(listing("c/KV"),
            (std::vector<std::string>{"CONFIG.SYS", "LINK.DAT", "LOG.TXT", "SUB", "USERS.DAT"}));
}

// On an 80-column screen a line of 80 would wrap: a long name is shortened in the
// middle, a long summary is broken at a space.
TEST_F(ZipTest, NoOutputLineIsLongerThan79Columns) {
  const std::string deep = "DIRECTORY.NUMBER.ONE";
  tree.file("c/" + deep + "/" + deep + "/" + std::string(150, 'L') + ".TXT", text("line ", 100));
  tree.file("c/" + deep + "/" + deep + "/SHORT.TXT", text("line ", 100));
  session->setDirectory('C', {deep, deep});
  const auto run = pkzip("AN.ARCHIVE.WITH.A.LONG.NAME");
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 79u) << line;
  }
  EXPECT_EQ(count, 5) << run.out;  // the summary takes three
  EXPECT_NE(run.out.find("  packing  LLLL"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("L...L"), std::string::npos) << run.out;
  const auto entries =
      entriesOf(tree.path("c/" + deep + "/" + deep + "/AN.ARCHIVE.WITH.A.LONG.NAME"));
  EXPECT_EQ(entries.count(std::string(150, 'L') + ".TXT"), 1u);
}

// A large file beside little else is deflated in pieces on several cores: they
// must make one stream with the file's CRC, or be stored when that is not smaller
// (a file past the size held whole is then read again and stored).
// Deflating that saves nothing is not worth it: a file whose deflated form is as
// long as the file is stored.
TEST_F(ZipTest, AFileWhoseDeflatedFormIsExactlyItsSizeIsStored) {
  std::string even = "ABCDEF";
  for (int i = 0; i < 19; ++i) even += static_cast<char>(0xC0 + i);
  even += std::string(7, 'z');
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  ASSERT_NE(compressor, nullptr);
  std::string out(1000, '\0');
  const std::size_t deflated =
      libdeflate_deflate_compress(compressor, even.data(), even.size(), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  ASSERT_EQ(deflated, even.size()) << "the fixture no longer deflates to its own size";
  tree.file("c/KV/EVEN.BIN", even);
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  packing  EVEN.BIN: 32 -> 32 bytes (0% saved)\n"), std::string::npos)
      << run.out;
  const auto entries = entriesOf(tree.path("c/KV/MAIN.ZIP"));
  EXPECT_EQ(entries.at("EVEN.BIN").first, ZIP_CM_STORE);
  EXPECT_EQ(entries.at("EVEN.BIN").second, even);
}

TEST_F(ZipTest, PacksLargeFilesDeflatedInPieces) {
  tree.directory("c/BIG");
  tree.file("c/BIG/RECORDS.DAT", text("record with some words in it number ", 90000));  // 3.8 MB
  tree.file("c/BIG/RANDOM.BIN", noise(2500000));
  tree.file("c/BIG/STREAMED.BIN", noise(5000000));
  session->setDirectory('C', {"BIG"});
  const auto run = pkzip("BIG.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  packing  RANDOM.BIN: 2500000 -> 2500000 bytes (0% saved)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  packing  STREAMED.BIN: 5000000 -> 5000000 bytes (0% saved)\n"),
            std::string::npos)
      << run.out;
  expectUnzipTestPasses(tree.path("c/BIG/BIG.ZIP"));
  const auto entries = entriesOf(tree.path("c/BIG/BIG.ZIP"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("STREAMED.BIN").first, ZIP_CM_STORE);
  EXPECT_EQ(entries.at("STREAMED.BIN").second, readFile(tree.path("c/BIG/STREAMED.BIN")));
  EXPECT_EQ(entries.at("RECORDS.DAT").first, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries.at("RECORDS.DAT").second, readFile(tree.path("c/BIG/RECORDS.DAT")));
  EXPECT_EQ(entries.at("RANDOM.BIN").first, ZIP_CM_STORE);
  EXPECT_EQ(entries.at("RANDOM.BIN").second, noise(2500000));
}

// Files large enough to go in pieces, of sizes about a whole number of pieces and of
// every kind of content: each entry is one stream that unzip and libzip read whole.
TEST_F(ZipTest, LargeFilesOfSizesAroundTheirPiecesAreReadBackWhole) {
  constexpr std::size_t piece = 256u << 10;
  const auto sized = [](std::string bytes, std::size_t size) {
    while (bytes.size() < size) bytes += bytes;
    bytes.resize(size);
    return bytes;
  };
  const std::string words = text("a record of some words, number ", 20000);
  std::string turns;
  for (std::size_t at = 0; turns.size() < 20 * piece; at += 5000) {
    turns += words.substr(at % (words.size() - 5000), 5000) + noise(5000);
  }
  struct Case {
    const char* name;
    std::string data;
    int method;
  };
  const std::vector<Case> cases{
      {"TEXTLESS.DAT", sized(words, 17 * piece - 1), ZIP_CM_DEFLATE},
      {"TEXTEVEN.DAT", sized(words, 17 * piece), ZIP_CM_DEFLATE},
      {"TEXTMORE.DAT", sized(words, 17 * piece + 1), ZIP_CM_DEFLATE},
      {"TURNS.DAT", sized(turns, 20 * piece + 3), ZIP_CM_DEFLATE},
      {"ZEROS.DAT", std::string(18 * piece, '\0'), ZIP_CM_DEFLATE},
      {"NOISE.BIN", noise(17 * piece + 1), ZIP_CM_STORE},
  };
  tree.directory("c/CUTS");
  for (const Case& c : cases) tree.file("c/CUTS/" + std::string(c.name), c.data);
  session->setDirectory('C', {"CUTS"});
  const auto run = pkzip("CUTS.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(tree.path("c/CUTS/CUTS.ZIP"));
  const auto entries = entriesOf(tree.path("c/CUTS/CUTS.ZIP"));
  ASSERT_EQ(entries.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries.at(c.name).first, c.method);
    EXPECT_TRUE(entries.at(c.name).second == c.data);
  }
}

// A file too big to be read whole is streamed through zlib instead, in little memory.
TEST_F(ZipTest, PacksAFileTooBigToHoldInMemory) {
  {
    std::ofstream big(tree.path("c/KV/HUGE.DAT"), std::ios::binary);
    big << "start";
  }
  fs::resize_file(tree.path("c/KV/HUGE.DAT"), (65u << 20) + 3);  // sparse: zeros
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  packing  HUGE.DAT: 68157443 -> "), std::string::npos) << run.out;
  expectUnzipTestPasses(tree.path("c/KV/MAIN.ZIP"));
  const auto entries = entriesOf(tree.path("c/KV/MAIN.ZIP"));
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.at("HUGE.DAT").second.substr(0, 5), "start");
  EXPECT_EQ(entries.at("HUGE.DAT").second.size(), (65u << 20) + 3);
}

}  // namespace
