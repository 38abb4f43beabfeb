// The record of a run: its lines and their prefix, a command with its text, a failed,
// a killed and an unstarted one, a burst of many lines, a file that cannot be opened,
// and a write error that leaves the record incomplete without ending the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../support/TempTree.h"
#include "host/LocalTimestamp.h"
#include "host/RunLog.h"

namespace pc::host {
namespace {

using Lines = std::vector<std::string>;
using std::chrono::system_clock;

// The clock given to each log made by logOn returns this one moment, so a line's whole prefix can
// be compared for equality.
const system_clock::time_point kMoment = system_clock::from_time_t(1'798'761'599);

// A file that cannot be opened reads as empty, so bodiesOf then returns no lines and the
// comparison with the expected ones is what fails.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of the record after their prefix, which must be the moment, the program
// and this process's number.
Lines bodiesOf(const std::string& path, const std::string& program = "KVBACK10") {
  // Uses the number of the process that calls it, so it fits only records written by the test
  // process itself, not by a forked child.
  const std::string prefix =
      localTimestamp(kMoment) + ' ' + program + '[' + std::to_string(::getpid()) + "] ";
  Lines bodies;
  std::string text = readFile(path);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line not ended: " << text;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    // The check above does not stop the test, so a line shorter than the prefix still gets here;
    // without the min, substr would throw.
    bodies.push_back(line.substr(std::min(prefix.size(), line.size())));
    // A last line without its end has already been reported; it is still kept as a body, and the
    // loop ends.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return bodies;
}

RunLog logOn(const std::string& path, const std::string& program = "KVBACK10") {
  return RunLog(path, program, TerminalCharset::utf8(), [] { return kMoment; });
}

// The command tail the wizard hands over for line.
Bytes tailOf(const std::string& line) {
  // The first byte counts the text without the closing carriage return: "CD MISC" becomes "/C CD
  // MISC", 10 characters, so the tail is the byte 10, the text and '\r'.
  const Bytes counted = "/C " + line;
  return static_cast<char>(counted.size()) + counted + '\r';
}

TEST(LocalTimestamp, IsIso8601WithTheOffsetFromUtc) {
  std::tm t{};
  // Years count from 1900 and months from 0, so 126 and 11 are December 2026.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 5;
  t.tm_sec = 9;
  const struct {
    long offset;
    const char* text;
  } cases[] = {{0, "2026-12-31T23:05:09+00:00"},
               {3600, "2026-12-31T23:05:09+01:00"},
               {-12600, "2026-12-31T23:05:09-03:30"},
               {20700, "2026-12-31T23:05:09+05:45"}};
  // Only the offset changes between cases and the time of day stays 23:05:09: the offset is
  // written, not applied. -12600 seconds is 3 hours 30 minutes behind, hence -03:30.
  for (const auto& c : cases) {
    t.tm_gmtoff = c.offset;
    EXPECT_EQ(isoTimestamp(t), c.text);
  }
  // The zone of the machine running the test is not known, so only the form is checked.
  EXPECT_TRUE(std::regex_match(localTimestamp(system_clock::now()),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

TEST(RunLog, ACommandWithItsTextAFailedOneAKilledOneAndOneNotStarted) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  {
    RunLog log = logOn(path);
    log.programStarted();
    log.commandStarted("D:\\COMMAND.COM", tailOf("PKZIP MAIN.ZIP"));
    // The text ends in the middle of a line, which the next call completes. Its second line end
    // then makes an empty line, recorded as a bare "|". The escape sequences do not reach the
    // record.
    log.commandOutput("\x1b[1mCreating\x1b[0m MAIN.ZIP\r\n  adding KV.CFG", 42);
    log.commandOutput("\r\n\r\n", 4);
    log.commandEnded(0, {0, 0});
    log.commandStarted("D:\\COMMAND.COM", tailOf("CD MISC"));
    log.commandOutput("No such directory: MISC", 23);  // no line end: still its line
    log.commandEnded(0, {1, 0});
    log.commandStarted("D:\\COMMAND.COM", tailOf("MOVE MAIN.ZIP A:"));
    // The second number of the pair is the signal: with 9 there, the record names the signal
    // instead of an exit status.
    log.commandEnded(0, {0, 9});
    log.commandStarted("\\COMMAND.COM", tailOf("DEL *.*"));
    // A DOS error other than 0 means that the command never ran, so no exit status is recorded for
    // it.
    log.commandEnded(2, {});
    log.programEnded(1);
    EXPECT_TRUE(log.complete());
  }
  EXPECT_EQ(bodiesOf(path),
            (Lines{"start", "run D:\\COMMAND.COM /C PKZIP MAIN.ZIP", "| Creating MAIN.ZIP",
                   "|   adding KV.CFG", "|", "exit status 0", "run D:\\COMMAND.COM /C CD MISC",
                   "| No such directory: MISC", "exit status 1",
                   "run D:\\COMMAND.COM /C MOVE MAIN.ZIP A:", "ended by signal 9 (Killed)",
                   "run \\COMMAND.COM /C DEL *.*", "not started: DOS error 2 (file not found)",
                   "end, exit status 1"}));
}

TEST(RunLog, CommandLinesAreWrittenInTheTerminalsCharacterSet) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  {
    RunLog log = logOn(path);
    // Code page 437: 0x8E is A with diaeresis, 0xC4 a horizontal line.
    log.commandStarted("C:\\COMMAND.COM", tailOf("CD \\\x8e\xc4"));
    log.commandEnded(0, {});
    // An empty tail: the interpreter alone.
    log.commandStarted("C:\\COMMAND.COM", Bytes("\0\r", 2));
    log.commandEnded(0, {});
  }
  // 0x8E comes out as the two bytes C3 84 and 0xC4 as the three bytes E2 94 80. The empty tail
  // leaves neither "/C" nor a space after the interpreter's name.
  EXPECT_EQ(bodiesOf(path), (Lines{"run C:\\COMMAND.COM /C CD \\\xc3\x84\xe2\x94\x80",
                                   "exit status 0", "run C:\\COMMAND.COM", "exit status 0"}));
}

TEST(RunLog, ManyLinesInOneReadAreEachOnALineOfTheirOwn) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  std::string burst;
  Lines expected{"run Z:\\COMMAND.COM /C PKZIP LOGS.ZIP"};
  for (int i = 1; i <= 500; ++i) {
    burst += "  adding CALLER" + std::to_string(i) + ".LOG\r\n";
    // "| " is put before the text, whose own two leading spaces are kept, so three spaces follow
    // the bar.
    expected.push_back("|   adding CALLER" + std::to_string(i) + ".LOG");
  }
  expected.emplace_back("exit status 0");
  RunLog log = logOn(path);
  log.commandStarted("Z:\\COMMAND.COM", tailOf("PKZIP LOGS.ZIP"));
  log.commandOutput(burst.data(), burst.size());
  // Written as they came: on the file before the command has ended.
  EXPECT_EQ(bodiesOf(path).size(), 501u);
  log.commandEnded(0, {});
  EXPECT_EQ(bodiesOf(path), expected);
}

TEST(RunLog, RunsAppendingToOneFileKeepTheirLinesWhole) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  tree.file("run.log", "");
  // Both logs are open on the file at once and take turns. Each must add at the current end of the
  // file, or one would overwrite the other's lines. They share this process's number, so bodiesOf
  // accepts the lines of both.
  RunLog first = logOn(path);
  RunLog second = logOn(path);
  first.programStarted();
  second.programStarted();
  first.programEnded(0);
  second.programEnded(3);
  EXPECT_EQ(bodiesOf(path), (Lines{"start", "start", "end, exit status 0", "end, exit status 3"}));
}

TEST(RunLog, TheFileIsNotInheritedByTheCommands) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  RunLog log = logOn(path);
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The other descriptors of the process are passed over. The error code keeps a link that
    // cannot be read from throwing.
    if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
    const int fd = std::stoi(entry.path().filename().string());
    // Close-on-exec keeps the descriptor from a program started by exec, and append mode sends
    // each write to the end of the file.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_APPEND, 0);
    ++found;
  }
  // Without this count the test would pass even if the loop never met the log's descriptor.
  EXPECT_EQ(found, 1);
}

TEST(RunLog, AFileThatCannotBeOpenedIsRefusedWithItsNameAndTheReason) {
  kvtest::TempTree tree;
  tree.directory("locked");
  ::chmod(tree.path("locked").c_str(), 0500);
  ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {tree.path("missing/run.log"), "No such file or directory"},
      {tree.path("locked"), "Is a directory"},
      // Nobody reads the FIFO: refused at once rather than waited on.
      {tree.path("fifo"), "No such device or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      logOn(c.path);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << "opened";
    } catch (const RunLogError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot open the log " + c.path + " for appending: " + c.reason);
    }
  }
  // Root may create files in a directory whatever its permission bits, so this case holds only for
  // other users.
  if (::geteuid() != 0) {
    EXPECT_THROW(logOn(tree.path("locked/run.log")), RunLogError);
  }
}

TEST(RunLog, AWriteErrorEndsTheRecordAndIsToldOnce) {
  // This device opens normally and fails each write for lack of space, so the record counts as
  // complete until its first line.
  RunLog full = logOn("/dev/full");
  EXPECT_TRUE(full.complete());
  full.programStarted();
  EXPECT_FALSE(full.complete());
  EXPECT_EQ(full.incompleteNote(), "the log /dev/full is incomplete: No space left on device");
}

// Beyond the file size limit a write fails (the signal it raises is held off and
// taken back): the run goes on, and nothing more is written after the failed write
// even once there would be room again.
TEST(RunLog, AWriteBeyondTheFileSizeLimitDoesNotEndTheRun) {
  kvtest::TempTree tree;
  const std::string path = tree.path("run.log");
  // The limit holds for a whole process, so it is lowered in a child, which reports through its
  // exit status. The child leaves by _exit, so its copy of tree does not remove the directory the
  // parent still checks.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t old = limit.rlim_cur;
    // Only the soft limit is lowered, so it can be raised again below without privileges.
    limit.rlim_cur = 300;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RunLog log = logOn(path);
    // A line takes more than 40 bytes, so 20 of them go well past the 300 allowed.
    for (int i = 0; i < 20; ++i) log.programStarted();
    const bool incomplete = !log.complete();
    limit.rlim_cur = old;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto size = std::filesystem::file_size(path);
    // There is room again by now, so an unchanged size shows that the log itself has stopped
    // writing.
    log.programEnded(0);
    const bool noMore = std::filesystem::file_size(path) == size;
    ::_exit(incomplete && noMore && log.incompleteNote().ends_with("File too large") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The signal for passing the limit ends a process by default; a child killed by it is caught
  // here.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The write that meets the limit still puts down the part that fits, so the file is filled to
  // exactly 300 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 300u);
}

TEST(RunLog, KvdosLogUnsetOrEmptyRecordsNothing) {
  kvtest::TempTree tree;
  ::unsetenv("KVDOS_LOG");
  EXPECT_FALSE(RunLog::fromEnvironment("adview"));
  ::setenv("KVDOS_LOG", "", 1);
  EXPECT_FALSE(RunLog::fromEnvironment("adview"));
  ::setenv("KVDOS_LOG", tree.path("run.log").c_str(), 1);
  EXPECT_TRUE(RunLog::fromEnvironment("adview"));
  ::unsetenv("KVDOS_LOG");
  // No event was logged, so opening the log is enough to create the file.
  EXPECT_TRUE(std::filesystem::exists(tree.path("run.log")));
}

}  // namespace
}  // namespace pc::host
