/*
 * Plays the user's part in a three-disk backup run and supplies what is needed to judge its
 * result. A directory tree is held as a map from relative path to bytes, so the tree read before a
 * run can be compared with the one unpacked from the archives afterwards. One table says which
 * disk and folder an archive belongs to, and both the per-disk lists and the restore go by it. The
 * run itself can be driven in two ways: by counting prompts on the emulated screen, or by
 * searching the raw output forward from the last match.
 */
#include "WholeBackup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <utility>

#include "HostTools.h"
#include "WizardSession.h"
#include "harness/Paths.h"

namespace backup::e2e {

namespace fs = std::filesystem;

namespace {

const char* kBackedUp = "Kelvarin is now backed up on 3 different disks";
const char* kEmptyDiskPrompt = "Place an EMPTY 1.44MB disk.  Press Y when ready.";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that do not compress, so that the archive is as big as the file.
std::string noise(std::size_t size, unsigned seed) {
  // The standard fixes the numbers mt19937 yields for a seed, so the same size and seed give the
  // same bytes in every run.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string callerLog(int lines) {
  std::ostringstream log;
  // The node runs through 2, 3, 4, 1: caller 1 is on node 2, caller 4 on node 1.
  for (int i = 1; i <= lines; ++i) log << "Caller " << i << " on node " << i % 4 + 1 << "\r\n";
  return log.str();
}

}  // namespace

FileTree readTree(const fs::path& root) {
  FileTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows symbolic links, so links need the second check to be left out.
    // Directories get no entry either: an empty one does not show in a comparison.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      // The key is relative to root and uses forward slashes, so trees read below different roots
      // can be compared.
      tree[entry.path().lexically_relative(root).generic_string()] = readFile(entry.path());
    }
  }
  return tree;
}

FileTree layOutInstallation(const ::e2e::Sandbox& box) {
  // fs::copy creates c/KV itself but not the directory above it, so c has to be there first.
  box.makeDirectory("c");
  fs::copy(::e2e::sourcePath("demo/installation/KV"), box.path("c/KV"),
           fs::copy_options::recursive);
  // Names with the punctuation DOS allows, no extension, empty files.
  box.write("c/KV/$KVSWAP$.TMP", "swap\r\n");
  box.write("c/KV/~KV.BAK", "NODE=1\r\n");
  box.write("c/KV/READ!ME.TXT", "Read me first\r\n");
  box.write("c/KV/NODE-1.CFG", "PORT=COM1\r\n");
  box.write("c/KV/NOEXT", "no extension\r\n");
  box.write("c/KV/EMPTY.DAT", "");
  box.write("c/KV/DATA/{#1}&@.%^_", "braces\r\n");
  box.write("c/KV/DATA/(A)`'.DAT", "quotes\r\n");
  box.write("c/KV/DATA/ZERO.DAT", "");
  box.write("c/KV/LOGS/-NEW-.LOG", callerLog(3000));
  box.write("c/KV/MISC/~$~.!!!", "tilde dollar\r\n");
  // The largest file: one that leaves disk 3 little room.
  box.write("c/KV/MSGS/MSGBASE.DAT", noise(1'300'000, 3));
  box.write("c/KV/MSGS/EMPTY.MSG", "");
  // Read from c, not from c/KV, so that the paths start with "KV/" like the folders in
  // archivesOnDisks, and a tree restored by them has the same keys.
  return readTree(box.path("c"));
}

// Built at the first call and kept until the program ends, so the reference stays valid.
const std::vector<ArchiveOnDisk>& archivesOnDisks() {
  static const std::vector<ArchiveOnDisk> archives = {
      {"MAIN.ZIP", 1, "KV"},      {"DATA.ZIP", 2, "KV/DATA"}, {"LOGS.ZIP", 2, "KV/LOGS"},
      {"MENU.ZIP", 2, "KV/MENU"}, {"MISC.ZIP", 2, "KV/MISC"}, {"MSGS.ZIP", 3, "KV/MSGS"}};
  return archives;
}

std::vector<std::string> archivesOnDisk(int disk) {
  std::vector<std::string> names;
  for (const ArchiveOnDisk& a : archivesOnDisks()) {
    if (a.disk == disk) names.push_back(a.name);
  }
  // Sorted by name, not in table order; a disk the table does not name gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

::e2e::SessionOptions wizardOptions(const ::e2e::Sandbox& box, const fs::path& floppy) {
  // The directory that holds the built interpreter becomes drive D:, which is what makes PATH and
  // COMSPEC below point at real programs.
  const std::string programs = fs::path(::e2e::binaryPath("command")).parent_path().string();
  ::e2e::SessionOptions o;
  o.argv = {::e2e::binaryPath("KVBACK10")};
  o.workingDirectory = box.path("c");
  o.environment = {
      "KVDOS_DRIVES=A=" + floppy.string() + ";C=" + box.path("c").string() + ";D=" + programs,
      "PATH=D:\\", "COMSPEC=D:\\command"};
  o.unsetEnvironment = {"KVDOS_STATE"};
  return o;
}

void answerAWholeBackup(::e2e::PtySession& s, const std::function<void(int disk)>& insertDisk,
                        ::e2e::PtySession::Duration stepTimeout) {
  // An ASSERT in a called function ends only that function. The wrapper is what stops this one
  // too, here and around insertDisk.
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y", "CD\\KV", stepTimeout));
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("clearing disk " + std::to_string(disk));
    ASSERT_TRUE(waitForCount(s, "Get DISK " + std::to_string(disk) + " Ready", 1, stepTimeout));
    // The prompt reads the same for each disk, so disk 2 waits for its second appearance and disk
    // 3 for its third. A count of 1 would be met at once by the prompt of disk 1.
    ASSERT_TRUE(waitForCount(s, "Press Y when ready?", disk, stepTimeout));
    // The disk goes in after the prompt and before the Y, since the program goes on to use the
    // drive once it is answered.
    ASSERT_NO_FATAL_FAILURE(insertDisk(disk));
    s.send("Y\r");
    ASSERT_TRUE(waitForCount(s, kDeleteQuestion, disk, stepTimeout));
    s.send("Y\r");
  }
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin", stepTimeout));
  s.send(" ");
  // The larger of the two limits: a step of 5 s gives 60 s here, one of 90 s stays 90 s. std::max
  // needs its type named because the two arguments may be different duration types.
  const auto packing = std::max<::e2e::PtySession::Duration>(stepTimeout, std::chrono::seconds(60));
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("backing up onto disk " + std::to_string(disk));
    ASSERT_TRUE(waitForCount(s, "Get DISK " + std::to_string(disk) + " Ready", 1, packing));
    ASSERT_TRUE(
        waitForCount(s, "Place an EMPTY 1.44MB disk.  Press Y when ready.", disk, stepTimeout));
    ASSERT_NO_FATAL_FAILURE(insertDisk(disk));
    // A bare key, without the Enter that the clearing pass sends.
    s.send("y");
  }
}

void runWholeBackup(::e2e::PtySession& s, const std::function<void(int disk)>& insertDisk,
                    ::e2e::PtySession::Duration stepTimeout) {
  ASSERT_NO_FATAL_FAILURE(answerAWholeBackup(s, insertDisk, stepTimeout));
  const auto packing = std::max<::e2e::PtySession::Duration>(stepTimeout, std::chrono::seconds(60));
  // Waits for either ending, so that a run that reports failed commands is noticed at once and not
  // only when the time is up.
  ASSERT_TRUE(s.waitFor(
      [](const ::e2e::Screen& screen) {
        return occurrences(screen, kBackedUp) > 0 || occurrences(screen, kNotBackedUp) > 0;
      },
      packing, "the end of the run"));
  // One copy of the screen serves both counts and their messages, so they describe the same
  // moment.
  const ::e2e::Screen end = s.screen();
  ASSERT_EQ(occurrences(end, kNotBackedUp), 0) << wholeText(end);
  ASSERT_EQ(occurrences(end, kBackedUp), 1) << wholeText(end);
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0), stepTimeout));
  EXPECT_TRUE(s.terminalRestored());
}

std::optional<::e2e::Screen> endScreenOfWholeBackup(const ::e2e::SessionOptions& options,
                                                    ::e2e::PtySession::Duration stepTimeout) {
  // What the program writes and what is sent once it has, in order.
  std::vector<std::pair<std::string, std::string>> steps = {
      {kDirectoryQuestion, "CD\\KV\r"}, {kDriveQuestion, "A\r"}, {kClearQuestion, "Y\r"}};
  // The prompts repeat word for word; their order in the list tells the disks apart. With three
  // disks this makes 13 steps: 3 questions, 6 for clearing, 1 to begin and 3 for the backup.
  for (int disk = 1; disk <= 3; ++disk) {
    steps.emplace_back("Press Y when ready?", "Y\r");
    steps.emplace_back(kDeleteQuestion, "Y\r");
  }
  steps.emplace_back("Press SPACEBAR to begin", " ");
  for (int disk = 1; disk <= 3; ++disk) steps.emplace_back(kEmptyDiskPrompt, "y");

  ::e2e::PtySession s(options);
  std::size_t from = 0;
  for (const auto& [text, keys] : steps) {
    const std::optional<std::size_t> past = s.waitForOutput(text, from, stepTimeout);
    if (!past) {
      // ASSERT macros return without a value and cannot be used in a function that returns one, so
      // the failure is added by hand.
      ADD_FAILURE() << "the program did not write \"" << text << "\"; it " << s.status().toString()
                    << "\n"
                    << s.screen().dump();
      return std::nullopt;
    }
    // The next search starts here, so a prompt already answered cannot match again.
    from = *past;
    s.send(keys);
  }
  const auto packing = std::max<::e2e::PtySession::Duration>(stepTimeout, std::chrono::seconds(60));
  const ::e2e::ExitStatus end = s.waitExit(packing);
  // Only what came after the last answered prompt is searched for the ending.
  const std::string written = s.rawOutput().substr(from);
  if (end != ::e2e::ExitStatus::exited(0) || written.find(kBackedUp) == std::string::npos ||
      written.find(kNotBackedUp) != std::string::npos) {
    ADD_FAILURE() << "the run did not end with the completion text and exit status 0; the program "
                  << end.toString() << "\n"
                  << wholeText(s.screen());
    return std::nullopt;
  }
  EXPECT_TRUE(s.terminalRestored());
  return s.screen();
}

void restoreInto(const fs::path& target,
                 const std::function<fs::path(const ArchiveOnDisk&)>& archive) {
  for (const ArchiveOnDisk& a : archivesOnDisks()) {
    const kvtest::ProcessResult unzip =
        runTool("unzip", {"-o", "-q", archive(a).string(), "-d", (target / a.folder).string()});
    // EXPECT, not ASSERT: one archive that fails does not keep the others from being unpacked and
    // reported.
    EXPECT_EQ(unzip.status, 0) << a.name << ": " << outputOf(unzip);
  }
}

// The first pass finds missing and different paths, the second the extra ones. The sizes are
// actual, then expected: "(3 bytes, not 5)". Equal sizes there mean that only the content differs.
std::string treeDifferences(const FileTree& expected, const FileTree& actual) {
  std::string differences;
  for (const auto& [path, bytes] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      differences += "missing " + path + "\n";
    } else if (found->second != bytes) {
      differences += "different " + path + " (" + std::to_string(found->second.size()) +
                     " bytes, not " + std::to_string(bytes.size()) + ")\n";
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.contains(path)) differences += "extra " + path + "\n";
  }
  return differences;
}

}  // namespace backup::e2e
