// The printer echo and the pause switched from the terminal: Ctrl-Alt-P (the PC's
// Ctrl-PrtSc) echoes a whole backup's text to the printer file KVDOS_PRN names, a
// printer that refuses a byte ends the run with the failure report, and Ctrl-Alt-S
// (the PC's Ctrl-NumLock) holds the wizard until the next key, which it takes.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "WholeBackup.h"
#include "WizardSession.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;

constexpr const char* kCtrlAltP = "\x1b\x10";
constexpr const char* kCtrlAltS = "\x1b\x13";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the wizard writes from the switch on, answers included, in order. Only its
// own text goes to the printer: a command's output does not, so the "please wait"
// texts, written without a line end before their command, run on into the next.
std::string echoOfAWholeBackup() {
  std::string text = "CD\\KV\r\n";
  text += std::string(kDriveQuestion) + "? A\r\n";
  text += std::string(kClearQuestion) + "? Y\r\n";
  for (char disk : {'1', '2', '3'}) {
    text += std::string("Get DISK ") + disk + " Ready\r\nPress Y when ready? Y\r\n";
  }
  text += "Press SPACEBAR to begin\r\n";
  const std::string insert = " Ready\r\nPlace an EMPTY 1.44MB disk.  Press Y when ready.\r\n";
  text += "Backing up MAIN, please wait...Get DISK 1" + insert;
  for (const char* set : {"DATA", "LOGS", "MENU", "MISC"}) {
    text += std::string("Backing up ") + set + ", please wait...";
  }
  text += "Get DISK 2" + insert;
  text += "Backing up MSGS, please wait...Get DISK 3" + insert;
  return text + "Kelvarin is now backed up on 3 different disks\r\n";
}

TEST(EchoKeyE2E, CtrlAltPEchoesAWholeBackupToThePrinter) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  const fs::path printer = sandbox.box.path("printer");
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("KVDOS_PRN=" + printer.string());
  PtySession s(options);
  ASSERT_TRUE(s.waitForScreenContains(kDirectoryQuestion));
  // Switched while the question waits: the key itself types nothing into the answer,
  // whose echo is the first line printed.
  s.send(kCtrlAltP);
  ASSERT_NO_FATAL_FAILURE(runWholeBackup(s, [](int) {}));
  EXPECT_EQ(readFile(printer), echoOfAWholeBackup());
}

TEST(EchoKeyE2E, APrinterThatRefusesAByteEndsTheRunWithTheFailureReport) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("KVDOS_PRN=/dev/full");
  PtySession s(options);
  ASSERT_TRUE(s.waitForScreenContains(kDirectoryQuestion));
  s.send(kCtrlAltP);
  s.send("CD\\KV\r");
  ASSERT_NO_FATAL_FAILURE(endsWithFailureReport(s, "Device fault"));
  const ::e2e::Screen end = s.screen();
  EXPECT_EQ(occurrences(end, kDriveQuestion), 0) << wholeText(end);
  EXPECT_TRUE(fs::exists(sandbox.floppy() / "OLD.TXT"));
}

// Ctrl-Alt-S right after the clear question's answer: the wizard stops before the
// first disk's label until a key comes, and that key answers nothing.
TEST(PauseKeyE2E, CtrlAltSHoldsTheWizardUntilTheNextKeyWhichItTakes) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, ""));
  ASSERT_TRUE(waitForCount(s, std::string(kClearQuestion) + "?", 2));
  s.send(std::string("Y\r") + kCtrlAltS);
  const ::e2e::Screen held = quietScreen(s, std::chrono::milliseconds(1000));
  EXPECT_EQ(occurrences(held, "Get DISK 1 Ready"), 0) << wholeText(held);
  s.send("k");
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 1));
  const ::e2e::Screen going = quietScreen(s);
  EXPECT_EQ(occurrences(going, std::string(kClearQuestion) + "? Y"), 1) << wholeText(going);
  EXPECT_EQ(occurrences(going, "Press Y when ready? k"), 0) << wholeText(going);
  // The next key is an ordinary one again: Y confirms the disk.
  s.send("Y\r");
  ASSERT_TRUE(waitForCount(s, kDeleteQuestion, 1));
  s.signal(SIGTERM);
  ASSERT_TRUE(s.exitsWith(ExitStatus::killedBy(SIGTERM)));
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
}  // namespace backup::e2e
