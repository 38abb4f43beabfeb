// A resize repaints the screen: a terminal that cleared itself on a resize shows the
// wizard's screen again, cursor included, once it is big enough for it, the lines
// the commands wrote as well as the wizard's own.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <utility>

#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::PtySession;
using ::e2e::Screen;

TEST(BackupE2E, AResizeRepaintsAClearedScreenOnceItIsBigEnough) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_TRUE(s.waitForText(11, "?"));
  ASSERT_TRUE(s.waitForCursor(11, 3));
  // Half an answer typed: it is on the screen that comes back, the cursor after it.
  s.send("CD\\");
  ASSERT_TRUE(s.waitForCursor(11, 6));
  const Screen before = s.screen();

  // Too small first: the screen cannot be shown there. Then big enough again.
  s.clearEmulatorScreen();
  s.resize(20, 70);
  s.clearEmulatorScreen();
  s.resize(30, 100);
  EXPECT_TRUE(
      s.waitFor([&](const Screen& now) { return ::e2e::screenDifferences(before, now).empty(); },
                PtySession::kDefaultTimeout, "the screen of before the resize"))
      << "before:\n"
      << before.dump();

  // The question goes on with its answer where it stood.
  s.send("KV\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion));
  s.signal(SIGTERM);
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::killedBy(SIGTERM)));
}

TEST(BackupE2E, AResizeAtADiskPromptKeepsTheCommandsLinesAboveIt) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  PtySession s(sandbox.options());
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "N"));
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  s.send(" ");
  const std::string prompt = "Place an EMPTY 1.44MB disk.  Press Y when ready.";
  ASSERT_TRUE(waitForCount(s, prompt, 1));
  s.send("y");
  // Disk 2's prompt, written and waited at.
  ASSERT_TRUE(waitForCount(s, prompt, 2));
  const Screen before = quietScreen(s);
  // What the commands wrote stands above it: the archiver's lines and MOVE's.
  ASSERT_TRUE(before.contains("Moved C:\\KV\\MAIN.ZIP to A:\\MAIN.ZIP")) << before.dump();
  ASSERT_TRUE(before.contains("USERS.DAT")) << before.dump();

  for (const auto& [rows, cols] : {std::pair{30, 100}, std::pair{25, 80}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    s.clearEmulatorScreen();
    s.resize(rows, cols);
    EXPECT_TRUE(
        s.waitFor([&](const Screen& now) { return ::e2e::screenDifferences(before, now).empty(); },
                  PtySession::kDefaultTimeout, "the screen of before the resize"))
        << ::e2e::screenDifferences(before, s.screen()) << "before:\n"
        << before.dump();
  }

  // The prompt still waits for its key.
  s.send("y");
  ASSERT_TRUE(waitForCount(s, prompt, 3));
  s.send("y");
  ASSERT_TRUE(s.waitFor(
      [](const Screen& now) {
        return occurrences(now, "Kelvarin is now backed up on 3 different disks") == 1;
      },
      std::chrono::seconds(60), "the completion text"));
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
}  // namespace backup::e2e
