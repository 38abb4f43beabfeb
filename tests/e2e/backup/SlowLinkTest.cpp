// The wizard over a slow link and over a distant one. Its text after each command
// continues where the command left the cursor however late the terminal's answer
// comes, and no answer reaches the interpreter (which would echo it and take it for
// the answer to its own question): the run ends with the screen of a direct run.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "WizardSession.h"

namespace backup::e2e {
namespace {

using ::e2e::PtySession;
using ::e2e::Screen;

struct Link {
  const char* name;
  std::chrono::milliseconds delay;
  int bytesPerSecond;
};

// The cells in which two screens differ (character, colours, blink, bold), the first
// few of them listed, and the cursor; empty when they agree.
std::string differences(const Screen& expected, const Screen& actual) {
  std::string listed;
  int count = 0;
  for (int r = 1; r <= expected.rows(); ++r) {
    for (int c = 1; c <= expected.cols(); ++c) {
      const ::e2e::Cell& e = expected.cell(r, c);
      const ::e2e::Cell& a = actual.cell(r, c);
      if (e.chars == a.chars && e.foreground == a.foreground && e.background == a.background &&
          e.blink == a.blink && e.bold == a.bold) {
        continue;
      }
      if (++count <= 5) listed += " (" + std::to_string(r) + "," + std::to_string(c) + ")";
    }
  }
  std::string out;
  if (count > 0) out = std::to_string(count) + " cells differ:" + listed + "\n";
  if (expected.cursor().row != actual.cursor().row || expected.cursor().col != actual.cursor().col)
    out += "the cursor differs\n";
  return out;
}

// How often text stands on the screen and above it reaches n, within a wait long
// enough for a step over the link (several commands at over a second each).
testing::AssertionResult waitForCount(PtySession& s, const std::string& text, int n) {
  return s.waitFor([&](const Screen& screen) { return occurrences(screen, text) >= n; },
                   std::chrono::seconds(60), text + " x" + std::to_string(n));
}

// The questions answered, the disks cleared, the backup run to its end as
// runWholeBackup does, with the waits a slow link needs.
void runWholeBackupSlowly(PtySession& s) {
  ASSERT_TRUE(waitForCount(s, "?", 1));
  s.send("CD\\KV\r");
  ASSERT_TRUE(waitForCount(s, kDriveQuestion, 1));
  s.send("A\r");
  ASSERT_TRUE(waitForCount(s, kClearQuestion, 1));
  s.send("Y\r");
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("clearing disk " + std::to_string(disk));
    ASSERT_TRUE(waitForCount(s, "Press Y when ready?", disk));
    s.send("Y\r");
    ASSERT_TRUE(waitForCount(s, "Delete every file in A:\\ (Y/N)?", disk));
    s.send("Y\r");
  }
  ASSERT_TRUE(waitForCount(s, "Press SPACEBAR to begin", 1));
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE("backing up onto disk " + std::to_string(disk));
    ASSERT_TRUE(waitForCount(s, "Place an EMPTY 1.44MB disk.  Press Y when ready.", disk));
    s.send("y");
  }
  ASSERT_TRUE(waitForCount(s, "Kelvarin is now backed up on 3 different disks", 1));
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0), std::chrono::seconds(60)));
  EXPECT_TRUE(s.terminalRestored());
}

// The screen a whole backup ends with over the link (none: a direct connection).
std::optional<Screen> wholeBackupOver(std::optional<Link> link) {
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  if (link) {
    options.linkDelay = link->delay;
    options.linkBytesPerSecond = link->bytesPerSecond;
  }
  PtySession s(options);
  runWholeBackupSlowly(s);
  if (testing::Test::HasFatalFailure()) return std::nullopt;
  return s.screen();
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
  EXPECT_EQ(differences(*direct, *linked), "") << "direct:\n"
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
