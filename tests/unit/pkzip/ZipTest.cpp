#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <random>

#include "dosfs/Drives.h"
#include "tests/support/ShellFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::readFile;

// An archive's entries: name to (compression method, contents).
std::map<std::string, std::pair<int, std::string>> entriesOf(const std::string& path) {
  std::map<std::string, std::pair<int, std::string>> entries;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    ADD_FAILURE() << path << " does not open: " << code;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t info;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
    std::string bytes(info.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()), static_cast<zip_int64_t>(info.size));
    zip_fclose(file);
    entries[info.name] = {info.comp_method, bytes};
  }
  zip_discard(archive);
  return entries;
}

// Passes unzip's own test of every entry.
void expectUnzipTestPasses(const std::string& path) {
  const auto run = kvtest::runProcess("/usr/bin/unzip", {"-t", path});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("No errors detected"), std::string::npos) << run.out;
}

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

TEST_F(ZipTest, PacksExactlyTheRegularFilesOfTheCurrentDirectory) {
  const auto run = pkzip("MAIN.ZIP");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string archive = tree.path("c/KV/MAIN.ZIP");
  expectUnzipTestPasses(archive);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 3u);
  for (const char* name : {"CONFIG.SYS", "LOG.TXT", "USERS.DAT"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    EXPECT_EQ(entries.at(name).first, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries.at(name).second, readFile(tree.path(std::string("c/KV/") + name)));
  }
  EXPECT_NE(run.out.find("  packing  USERS.DAT: 7890 -> "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("C:\\KV\\MAIN.ZIP: 3 files packed from C:\\KV, 3 entries in all\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(listing("c/KV"), (std::vector<std::string>{"CONFIG.SYS", "LINK.DAT", "LOG.TXT",
                                                       "MAIN.ZIP", "SUB", "USERS.DAT"}));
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
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.at("USERS.DAT").second, "changed\n");
  EXPECT_EQ(entries.at("LOG.TXT").second, text("log line ", 200));  // kept from before
  EXPECT_EQ(entries.at("NEW.TXT").second, "new\n");
  EXPECT_EQ(entries.count("MAIN.ZIP"), 0u);
  EXPECT_EQ(listing("c/KV"), (std::vector<std::string>{"CONFIG.SYS", "LINK.DAT", "MAIN.ZIP",
                                                       "NEW.TXT", "SUB", "USERS.DAT"}));
}

TEST_F(ZipTest, ADirectoryWithoutFilesGivesNoArchive) {
  tree.directory("c/KV/EMPTY/DEEPER");
  session->setDirectory('C', {"KV", "EMPTY"});
  const auto run = pkzip("EMPTY.ZIP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Nothing to pack: C:\\KV\\EMPTY holds no files\n");
  EXPECT_EQ(listing("c/KV/EMPTY"), std::vector<std::string>{"DEEPER"});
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

TEST_F(ZipTest, RunsThroughTheInterpreterAlongThePath) {
  kvtest::ProcessOptions options;
  options.environment = {{"PATH", "D:\\"}};
  const auto run = command("PKZIP MAIN.ZIP", "", options);
  EXPECT_EQ(run.status, 0) << run.err;
  expectUnzipTestPasses(tree.path("c/KV/MAIN.ZIP"));
  EXPECT_EQ(entriesOf(tree.path("c/KV/MAIN.ZIP")).size(), 3u);
}

}  // namespace
