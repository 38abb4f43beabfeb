// A resize repaints the screen: a terminal that cleared itself on a resize shows the
// wizard's screen again, cursor included, once it is big enough for it.

#include <gtest/gtest.h>

#include <csignal>

#include "WizardSession.h"

namespace backup::e2e {
namespace {

using ::e2e::PtySession;
using ::e2e::Screen;

// Whether the first 80x25 cells and the cursor of now are those of before.
bool sameScreen(const Screen& before, const Screen& now) {
  for (int r = 1; r <= before.rows(); ++r) {
    for (int c = 1; c <= before.cols(); ++c) {
      const ::e2e::Cell& b = before.cell(r, c);
      const ::e2e::Cell& n = now.cell(r, c);
      if (b.chars != n.chars || b.foreground != n.foreground || b.blink != n.blink) return false;
    }
  }
  return before.cursor().row == now.cursor().row && before.cursor().col == now.cursor().col &&
         before.cursor().visible == now.cursor().visible;
}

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
  EXPECT_TRUE(s.waitFor([&](const Screen& now) { return sameScreen(before, now); },
                        PtySession::kDefaultTimeout, "the screen of before the resize"))
      << "before:\n"
      << before.dump();

  // The question goes on with its answer where it stood.
  s.send("KV\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion));
  s.signal(SIGTERM);
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::killedBy(SIGTERM)));
}

}  // namespace
}  // namespace backup::e2e
