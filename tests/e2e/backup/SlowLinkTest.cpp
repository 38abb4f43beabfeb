// The wizard over a slow link and over a distant one. Its text after each command
// continues where the command left the cursor however late the terminal's answer
// comes, and no answer reaches the interpreter (which would echo it and take it for
// the answer to its own question): the run ends with the screen of a direct run.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::Screen;

struct Link {
  const char* name;
  std::chrono::milliseconds delay;
  int bytesPerSecond;
};

// A step over the link may take several commands at over a second each.
constexpr std::chrono::seconds kStepOverALink{60};

// The screen a whole backup ends with over the link (none: a direct connection).
std::optional<Screen> wholeBackupOver(std::optional<Link> link) {
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  if (link) {
    options.linkDelay = link->delay;
    options.linkBytesPerSecond = link->bytesPerSecond;
  }
  return endScreenOfWholeBackup(options, kStepOverALink);
}

void PrintTo(const Link& link, std::ostream* out) {
  *out << link.name;
}

class OverALink : public testing::TestWithParam<Link> {};

TEST_P(OverALink, AWholeBackupEndsWithTheScreenOfADirectRun) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  const std::optional<Screen> direct = wholeBackupOver(std::nullopt);
  ASSERT_TRUE(direct);
  const std::optional<Screen> linked = wholeBackupOver(GetParam());
  ASSERT_TRUE(linked);
  EXPECT_EQ(::e2e::screenDifferences(*direct, *linked), "") << "direct:\n"
                                                            << direct->dump() << "over the link:\n"
                                                            << linked->dump();
}

// 2400 bit/s is 240 bytes a second (a start and a stop bit a byte); 600 ms each way
// is a round trip of 1.2 s.
INSTANTIATE_TEST_SUITE_P(Links, OverALink,
                         testing::Values(Link{"At2400Bits", std::chrono::milliseconds(0), 240},
                                         Link{"With600msDelay", std::chrono::milliseconds(600), 0}),
                         [](const testing::TestParamInfo<Link>& link) { return link.param.name; });

}  // namespace
}  // namespace backup::e2e
