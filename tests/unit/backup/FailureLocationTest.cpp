#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "SimInterpreter.h"
#include "WizardTestSupport.h"
#include "backup/Run.h"
#include "pc/Keys.h"

namespace backup::test {
namespace {

// The " at address " pair of the failure report on the screen, or "" when none.
std::string reportedPair(const pc::sim::SimMachine& m) {
  std::smatch match;
  std::string screen = m.display.screenText();
  static const std::regex report(" in module KVBACK10 at address ([0-9A-F]{4}:[0-9A-F]{4})");
  return std::regex_search(screen, match, report) ? match[1].str() : "";
}

const char* const withoutClearing = "CD\\KV\ra\rn\r yyyk";
const char* const withClearing = "CD\\KV\ra\rY\rY\rY\rY\r yyyk";

// Runs the wizard with the interpreter unstartable from its start number `failing`
// (1 = the first command); the reported pair and the line that failed.
std::pair<std::string, std::string> failStart(std::size_t failing, const char* keys) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  shell.also = [&](const std::string&) {
    if (shell.ran.size() + 1 == failing) m.dos.execError = pc::dosError::fileNotFound;
  };
  if (failing == 1) m.dos.execError = pc::dosError::fileNotFound;
  m.keyboard.type(keys);
  EXPECT_EQ(m.run(backup::run), failureReportStatus);
  EXPECT_EQ(shell.ran.size(), failing - 1);
  std::string line = m.dos.commands.empty() ? "" : lineOfTail(m.dos.commands.back().tail);
  return {reportedPair(m), line};
}

TEST(FailureLocation, EveryCommandOfTheRunReportsAPairOfItsOwn) {
  std::set<std::string> pairs;
  // Start 1 is the directory command; starts 2 to 31 are the backup run's 30 commands.
  for (std::size_t start = 1; start <= 31; ++start) {
    auto [pair, line] = failStart(start, withoutClearing);
    ASSERT_NE(pair, "") << "start " << start;
    EXPECT_TRUE(pairs.insert(pair).second) << line << " reports " << pair << " again";
  }
  EXPECT_EQ(pairs.size(), 31u);

  // The clearing pass: its three commands have pairs of their own, the same for every
  // disk since one routine clears them all. The directory command after it is the same
  // step as start 1 above.
  auto [drive, driveLine] = failStart(1, withClearing);
  auto [del, delLine] = failStart(2, withClearing);
  auto [back, backLine] = failStart(3, withClearing);
  EXPECT_EQ(driveLine, "A:");
  EXPECT_EQ(delLine, "DEL *.*");
  EXPECT_EQ(backLine, "C:");
  for (const std::string& pair : {drive, del, back}) {
    EXPECT_TRUE(pairs.insert(pair).second) << pair;
  }
  EXPECT_EQ(failStart(4, withClearing).first, drive);  // disk 2's "A:"
  EXPECT_EQ(failStart(9, withClearing).first, back);   // disk 3's "C:"
  auto [directory, directoryLine] = failStart(10, withClearing);
  EXPECT_EQ(directoryLine, "CD\\KV");
  EXPECT_EQ(directory, failStart(1, withoutClearing).first);

  // Stable: the same failure reports the same pair every time.
  EXPECT_EQ(failStart(17, withoutClearing).first, failStart(17, withoutClearing).first);
}

// The wizard with the printer echo switched on at its first text (Ctrl-PrtSc) and the
// printer refusing from byte `refuseFrom` on; what was printed and the reported pair.
std::pair<std::string, std::string> echoRun(std::optional<std::size_t> refuseFrom) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  bool switched = false;
  m.display.afterWrite = [&](pc::Position, pc::BytesView) {
    if (switched) return;
    switched = true;
    m.keyboard.press(pc::keys::named(pc::keys::Named::PrintScreen, pc::modifier::ctrl));
  };
  m.printer.refuseFrom = refuseFrom;
  m.keyboard.type(withoutClearing);
  EXPECT_EQ(m.run(backup::run), refuseFrom ? failureReportStatus : 0);
  return {m.printer.printed, reportedPair(m)};
}

TEST(FailureLocation, EveryTextStepReportsAPairOfItsOwnWhenThePrinterFails) {
  const std::string printed = echoRun(std::nullopt).first;
  ASSERT_NE(printed.find("Kelvarin is now backed up"), std::string::npos) << printed;
  // The first byte of each text step, found in what a whole run prints.
  const std::vector<std::string> texts = {
      "Kelvarin sysop tools",
      " - free to share",
      "F1 ",
      " ABORT",
      "Please have 3 empty disks",
      "DISK 1, Kelvarin",
      "DISK 2, Kelvarin",
      "DISK 3, Kelvarin",
      "Enter your MAIN",
      "Which drive letter",
      "Go ahead and delete",
      "Press SPACEBAR",
      "Backing up MAIN",
      "Get DISK ",
      "1 Ready",
      " Ready",
      "Place an EMPTY",
      "Backing up DATA",
      "Backing up LOGS",
      "Backing up MENU",
      "Backing up MISC",
      "Backing up MSGS",
      "Kelvarin is now backed up",
  };
  std::set<std::string> pairs;
  for (std::size_t run = 1; run <= 31; ++run) pairs.insert(failStart(run, withoutClearing).first);
  for (const std::string& text : texts) {
    std::size_t at = printed.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    std::string pair = echoRun(at).second;
    ASSERT_NE(pair, "") << text;
    EXPECT_TRUE(pairs.insert(pair).second) << "\"" << text << "\" reports " << pair << " again";
  }
}

}  // namespace
}  // namespace backup::test
