// Whole backups on terminals that do not answer a cursor position request the way an
// xterm next to the machine does: one whose description has no such request
// (scoansi), one that never answers, one whose start-up answer comes five seconds
// late (over a distant link, so that it arrives in the middle of the run), one that
// follows its answer with a device-attributes reply, early or late, and one that
// reports a position off its 25-row screen. Each run ends, cell for cell, on the
// screen of the same backup on an xterm next to the machine that answers at once,
// and no reply ever shows on the screen or reaches a command.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ScreenComparison.h"

namespace backup::e2e {
namespace {

using ::e2e::CursorReportAnswers;
using ::e2e::Screen;

struct Terminal {
  const char* name;
  const char* term;
  CursorReportAnswers answers;
  std::chrono::milliseconds linkDelay{0};
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

bool described(const std::string& term) {
  return std::system(("infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits long enough for a step that begins with the start-up wait for an answer.
constexpr std::chrono::seconds kStep{30};
// A link delay each way that spreads the run's steps over more than five seconds.
constexpr std::chrono::milliseconds kMidRunDelay{300};

std::optional<Screen> wholeBackupOn(const Terminal& terminal) {
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back(std::string("TERM=") + terminal.term);
  options.cursorReports = terminal.answers;
  options.linkDelay = terminal.linkDelay;
  return endScreenOfWholeBackup(options, kStep);
}

// A reply to a request (a cursor report "12;1R", a device-attributes "?1;2c") as
// it would show when echoed or typed into an answer.
const std::regex kReplyText(R"(\d+;\d+[Rc])");

class OnATerminal : public testing::TestWithParam<Terminal> {};

TEST_P(OnATerminal, AWholeBackupEndsOnTheScreenOfAnXtermThatAnswersAtOnce) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  const Terminal& terminal = GetParam();
  if (!described(terminal.term)) GTEST_SKIP() << "no terminfo description of " << terminal.term;
  const std::optional<Screen> xterm = wholeBackupOn({"Xterm", "xterm", {}});
  ASSERT_TRUE(xterm);
  const std::optional<Screen> other = wholeBackupOn(terminal);
  ASSERT_TRUE(other);
  EXPECT_EQ(::e2e::screenDifferences(*xterm, *other), "") << "on an xterm:\n"
                                                          << xterm->dump() << "on this terminal:\n"
                                                          << other->dump();
  EXPECT_FALSE(std::regex_search(wholeText(*other), kReplyText)) << wholeText(*other);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, OnATerminal,
    testing::Values(
        Terminal{"ScoansiWithoutTheRequest", "scoansi", {}},
        Terminal{"NeverAnswers", "xterm", {.answered = false}},
        Terminal{
            "StartUpAnswerAfter5s", "xterm", {.firstDelay = std::chrono::seconds(5)}, kMidRunDelay},
        Terminal{"DeviceAttributesAfterTheStartUpAnswer", "xterm", {.afterFirst = "\x1b[?1;2c"}},
        Terminal{"DeviceAttributesAfterALateStartUpAnswer",
                 "xterm",
                 {.firstDelay = std::chrono::seconds(5), .afterFirst = "\x1b[?1;2c"},
                 kMidRunDelay},
        Terminal{"ReportsRow99Column99", "xterm", {.lie = "\x1b[99;99R"}}),
    [](const testing::TestParamInfo<Terminal>& terminal) { return terminal.param.name; });

}  // namespace
}  // namespace backup::e2e
