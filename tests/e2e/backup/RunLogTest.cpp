// The record of a run that KVDOS_LOG asks for: a whole backup with a failed command
// in it, the screen of a run with the record the same as without it, a file that
// cannot be opened refused before the terminal is touched, and a full disk under the
// record that stops nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record's lines without their prefix, which must be a local time with its
// offset, the program and the process's number.
std::vector<std::string> recordOf(const fs::path& path, pid_t pid) {
  const std::regex prefix(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d KVBACK10\[(\d+)\] (.*))");
  std::vector<std::string> bodies;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, prefix)) {
      ADD_FAILURE() << "not a line of the record: " << line;
      continue;
    }
    EXPECT_EQ(m[1].str(), std::to_string(pid));
    bodies.push_back(m[2].str());
  }
  return bodies;
}

// The command lines the wizard hands the interpreter in a run that clears the
// disks, in order.
std::vector<std::string> commandLinesOfARun() {
  std::vector<std::string> lines;
  for (int disk = 1; disk <= 3; ++disk) {
    for (const char* line : {"A:", "DEL *.*", "C:"}) lines.emplace_back(line);
  }
  lines.insert(lines.end(), {"CD\\KV", "PKZIP MAIN.ZIP", "MOVE MAIN.ZIP A:"});
  for (const char* set : {"DATA", "LOGS", "MENU"}) {
    lines.insert(lines.end(),
                 {std::string("CD ") + set, std::string("PKZIP ") + set + ".ZIP", "CD\\KV"});
  }
  lines.insert(lines.end(), {"CD MISC", "PKZIP MISC.ZIP"});
  for (const char* set : {"DATA", "LOGS", "MENU", "MISC"}) {
    lines.insert(lines.end(),
                 {"CD\\KV", std::string("CD ") + set, std::string("MOVE ") + set + ".ZIP A:"});
  }
  lines.insert(lines.end(), {"CD\\KV", "CD MSGS", "PKZIP MSGS.ZIP", "MOVE MSGS.ZIP A:", "CD\\KV"});
  return lines;
}

TEST(RunLogE2E, AWholeBackupWithAFailedCommandIsRecordedLineByLine) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  fs::remove_all(sandbox.installation() / "MISC");
  const fs::path record = sandbox.box.path("run.log");
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("KVDOS_LOG=" + record.string());
  PtySession s(options);
  ASSERT_NO_FATAL_FAILURE(answerAWholeBackup(s, [](int) {}));
  ASSERT_TRUE(s.waitForScreenContains(kNotBackedUp, std::chrono::seconds(60)));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());

  const std::vector<std::string> lines = recordOf(record, s.pid());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "start");
  EXPECT_EQ(lines.back(), "end, exit status 1");
  // Every command line in order, each with its status after the text it wrote.
  std::vector<std::string> run;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("run ")) continue;
    EXPECT_TRUE(lines[i].starts_with("run D:\\command /C ")) << lines[i];
    run.push_back(lines[i].substr(std::string("run D:\\command /C ").size()));
    std::size_t status = i + 1;
    while (status < lines.size() && lines[status].starts_with("|")) ++status;
    ASSERT_LT(status, lines.size());
    const std::string expected = run.back() == "CD MISC" ? "exit status 1" : "exit status 0";
    EXPECT_EQ(lines[status], expected) << "after " << lines[i];
    if (run.back() == "CD MISC") {
      // What the failing command wrote stands between its line and its status.
      EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1,
                                         lines.begin() + static_cast<long>(status)),
                std::vector<std::string>{"| No such directory: MISC"});
    }
  }
  // MISC, whose CD failed, is neither packed nor moved.
  std::vector<std::string> expected = commandLinesOfARun();
  std::erase_if(expected, [](const std::string& l) { return l.find("MISC.ZIP") != l.npos; });
  EXPECT_EQ(run, expected);
  // The interpreter's question with the answer typed, and the archiver's report.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("| ") + kDeleteQuestion + " Y"), 3);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("GENERAL.MSG") != l.npos; }),
            lines.end());
}

TEST(RunLogE2E, TheScreenOfARunWithTheRecordIsTheScreenWithout) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox plain;
  const std::optional<::e2e::Screen> without = endScreenOfWholeBackup(plain.options());
  ASSERT_TRUE(without);
  BackupSandbox recorded;
  ::e2e::SessionOptions options = recorded.options();
  const fs::path record = recorded.box.path("run.log");
  options.environment.push_back("KVDOS_LOG=" + record.string());
  const std::optional<::e2e::Screen> with = endScreenOfWholeBackup(options);
  ASSERT_TRUE(with);
  EXPECT_EQ(::e2e::screenDifferences(*without, *with), "") << "without:\n"
                                                           << without->dump() << "with:\n"
                                                           << with->dump();
  const std::string text = readFile(record);
  EXPECT_NE(text.find("] end, exit status 0\n"), std::string::npos) << text;
}

TEST(RunLogE2E, AFileThatCannotBeOpenedIsRefusedBeforeTheTerminalIsTouched) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  const fs::path record = sandbox.box.path("missing/run.log");
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("KVDOS_LOG=" + record.string());
  PtySession s(options);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_EQ(s.rawOutput(), "KVBACK10: cannot open the log " + record.string() +
                               " for appending: No such file or directory\r\n");
  EXPECT_TRUE(s.terminalRestored());
}

TEST(RunLogE2E, AFullDiskUnderTheRecordStopsNothingAndIsToldAtTheEnd) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("KVDOS_LOG=/dev/full");
  PtySession s(options);
  ASSERT_NO_FATAL_FAILURE(answerAWholeBackup(s, [](int) {}));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0), std::chrono::seconds(60)));
  EXPECT_TRUE(s.terminalRestored());
  const std::string note = "KVBACK10: the log /dev/full is incomplete: No space left on device\r\n";
  const std::string output = s.rawOutput();
  // Once, after the screen has been handed back.
  ASSERT_TRUE(output.ends_with(note)) << output.substr(output.size() - 200);
  EXPECT_EQ(output.find(note), output.size() - note.size());
  EXPECT_NE(output.find("Kelvarin is now backed up on 3 different disks"), std::string::npos);
  for (const char* archive :
       {"MAIN.ZIP", "DATA.ZIP", "LOGS.ZIP", "MENU.ZIP", "MISC.ZIP", "MSGS.ZIP"}) {
    EXPECT_TRUE(fs::exists(sandbox.floppy() / archive)) << archive;
  }
}

}  // namespace
}  // namespace backup::e2e
