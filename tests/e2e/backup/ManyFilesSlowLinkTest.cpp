// 250 small files in DATA over a 2400 bit/s link: the archiver's line for each takes
// the link most of a minute in all, longer than a terminal is ever given to answer a
// cursor request. The run ends on the screen of the same run over a direct
// connection, with the completion text last.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::Screen;

constexpr int kDataFiles = 250;
// The archiver's lines for DATA alone take about 45 s at 240 bytes a second.
constexpr std::chrono::seconds kStepAt2400Bits{180};

// The last row that holds anything, without its trailing blanks.
std::string lastLine(const Screen& screen) {
  for (int r = screen.rows(); r >= 1; --r) {
    if (!row(screen, r).empty()) return row(screen, r);
  }
  return {};
}

std::optional<Screen> wholeBackupWithManyFiles(int bytesPerSecond) {
  BackupSandbox sandbox;
  // Short names keep the archiver's lines short: "  Adding F17: ...".
  for (int n = 1; n <= kDataFiles; ++n) sandbox.box.write("c/KV/DATA/F" + std::to_string(n), "x");
  ::e2e::SessionOptions options = sandbox.options();
  options.linkBytesPerSecond = bytesPerSecond;
  return endScreenOfWholeBackup(options, kStepAt2400Bits);
}

TEST(SlowLinkE2E, ManyFilesInDataAt2400BitsEndOnTheScreenOfADirectRun) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  const std::optional<Screen> direct = wholeBackupWithManyFiles(0);
  ASSERT_TRUE(direct);
  // 2400 bit/s: 240 bytes a second, with a start and a stop bit a byte.
  const std::optional<Screen> slow = wholeBackupWithManyFiles(240);
  ASSERT_TRUE(slow);
  EXPECT_EQ(lastLine(*slow), "Kelvarin is now backed up on 3 different disks") << slow->dump();
  EXPECT_EQ(::e2e::screenDifferences(*direct, *slow), "") << "direct:\n"
                                                          << direct->dump() << "at 2400 bit/s:\n"
                                                          << slow->dump();
}

}  // namespace
}  // namespace backup::e2e
