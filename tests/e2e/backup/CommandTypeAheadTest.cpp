// Keys typed while a command runs that does not read them: "Y" and Enter, typed in the
// clearing pass once DEL has read its own answer for disk 1 and deletes the disk's
// files without reading (thousands of them, so that it takes a while). They wait for
// the wizard's next line input, disk 2's "Press Y when ready", answer it and show
// once, where it echoes them: the screen is that of a run in which they are typed at
// that prompt.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::PtySession;
using ::e2e::Screen;

constexpr const char* kReady = "Press Y when ready?";
constexpr int kOldFiles = 3000;

// Waits until DEL asks about disk's files and waits for the answer, the cursor
// after its question.
testing::AssertionResult waitForDeleteQuestion(PtySession& s, int disk) {
  const std::string question = std::string(kDeleteQuestion) + " ";
  return s.waitFor(
      [&](const Screen& screen) {
        const ::e2e::Cursor& at = screen.cursor();
        return occurrences(screen, question.substr(0, question.size() - 1)) >= disk &&
               at.col == static_cast<int>(question.size()) + 1 &&
               screen.rowText(at.row).substr(0, question.size()) == question;
      },
      PtySession::kDefaultTimeout, "DEL's question for disk " + std::to_string(disk));
}

// The screen at DEL's question for disk 2, after disk 1's confirmations; keysAhead,
// when set, is typed once DEL's answer for disk 1 shows, and nothing at disk 2's
// prompt.
std::optional<Screen> screenAtDisk2sDeleteQuestion(bool keysAhead) {
  BackupSandbox sandbox;
  for (int n = 1; n <= kOldFiles; ++n) sandbox.box.write("a/OLD" + std::to_string(n), "old");
  PtySession s(sandbox.options());
  if (keysAhead) {
    s.sendWhen([](const Screen& screen) { return occurrences(screen, "(Y/N)? Y") >= 1; }, "Y\r");
  }
  answerTheQuestions(s, "Y");
  if (testing::Test::HasFatalFailure()) return std::nullopt;
  EXPECT_TRUE(waitForCount(s, kReady, 1));
  s.send("Y\r");
  EXPECT_TRUE(waitForDeleteQuestion(s, 1));
  s.send("Y\r");
  EXPECT_TRUE(waitForCount(s, kReady, 2));
  if (!keysAhead) s.send("Y\r");
  EXPECT_TRUE(waitForDeleteQuestion(s, 2));
  EXPECT_TRUE(s.allFired());
  const Screen screen = s.screen();
  s.signal(SIGTERM);
  EXPECT_TRUE(s.exitsWith(::e2e::ExitStatus::killedBy(SIGTERM)));
  if (testing::Test::HasFailure()) return std::nullopt;
  return screen;
}

TEST(CommandTypeAheadE2E, KeysTypedDuringACommandAnswerTheNextLineInputAndShowOnce) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  const std::optional<Screen> typedAtThePrompt = screenAtDisk2sDeleteQuestion(false);
  ASSERT_TRUE(typedAtThePrompt);
  const std::optional<Screen> typedAhead = screenAtDisk2sDeleteQuestion(true);
  ASSERT_TRUE(typedAhead);
  EXPECT_EQ(occurrences(*typedAhead, "Press Y when ready? Y"), 2) << typedAhead->dump();
  EXPECT_EQ(::e2e::screenDifferences(*typedAtThePrompt, *typedAhead), "")
      << "typed at the prompt:\n"
      << typedAtThePrompt->dump() << "typed during DEL:\n"
      << typedAhead->dump();
}

}  // namespace
}  // namespace backup::e2e
