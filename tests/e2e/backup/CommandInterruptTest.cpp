// Ctrl-C typed, or SIGINT sent to the wizard, while a command of the clearing pass
// runs: the command gets it, and the wizard takes it as a Ctrl-Break, left for its
// next key read. A line input that comes next ends at once with "*Break*" right
// after its "? "; a key poll that comes first drops it and the run goes on.
//
// The command is one of the clearing pass's "C:", run by an interpreter behind a
// script that, once the drive switch is done, shows a line and pauses: the moment
// at which the interrupt comes. Interrupted, the script ends as the pause would.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ChildEnvironment.h"
#include "harness/Paths.h"

namespace backup::e2e {
namespace {

using ::e2e::PtySession;
using ::e2e::Screen;

constexpr const char* kPause = "Drive C: is current; pausing";

struct Interrupt {
  const char* name;
  int signal;        // sent to the wizard, or 0
  const char* keys;  // typed, or ""
};

void PrintTo(const Interrupt& interrupt, std::ostream* out) {
  *out << interrupt.name;
}

// The wizard over a sandbox whose interpreter pauses after the "C:" for the given
// disk, its terminal kept from echoing as the stand-ins keep theirs. The script runs with the
// wizard's DOS-style PATH, so it names the programs it runs by their paths.
class PausingSandbox : public BackupSandbox {
 public:
  explicit PausingSandbox(int disk) {
    const std::string count = box.path("c/COUNT").string();
    const std::filesystem::path script =
        box.write("c/PAUSECMD",
                  "#!/bin/sh\n"
                  "'" +
                      ::e2e::binaryPath("command") +
                      "' \"$@\"\n"
                      "status=$?\n"
                      "if [ \"$1\" = '/C C:' ]; then\n"
                      "  n=0; [ -f '" +
                      count + "' ] && read n < '" + count +
                      "'\n"
                      "  n=$((n + 1)); echo $n > '" +
                      count +
                      "'\n"
                      "  if [ $n = " +
                      std::to_string(disk) +
                      " ]; then\n"
                      "    trap 'exit $status' INT\n"
                      // Quiet, as the stand-ins keep their terminal: no echo of ^C.
                      "    '" +
                      ::e2e::findProgram("stty", std::getenv("PATH")) +
                      "' -echo\n"
                      "    echo '" +
                      std::string(kPause) +
                      "'\n"
                      "    '" +
                      ::e2e::findProgram("sleep", std::getenv("PATH")) +
                      "' 3\n"
                      "  fi\n"
                      "fi\n"
                      "exit $status\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  ::e2e::SessionOptions options() const {
    ::e2e::SessionOptions o = BackupSandbox::options();
    o.environment.push_back("COMSPEC=C:\\PAUSECMD");
    return o;
  }
};

// Interrupts the wizard the given way while the pause is on the screen.
void interruptAtThePause(PtySession& s, const Interrupt& interrupt) {
  auto paused = [](const Screen& screen) { return occurrences(screen, kPause) > 0; };
  if (interrupt.signal != 0) s.signalWhen(paused, interrupt.signal);
  if (interrupt.keys[0] != '\0') s.sendWhen(paused, interrupt.keys);
}

// The row that reads text from its first column, or 0.
int rowReading(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= screen.rows(); ++r) {
    if (row(screen, r) == text) return r;
  }
  return 0;
}

class DuringACommand : public testing::TestWithParam<Interrupt> {};

TEST_P(DuringACommand, TheNextLineInputEndsWithBreakRightAfterItsPrompt) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  PausingSandbox sandbox(1);
  PtySession s(sandbox.options());
  interruptAtThePause(s, GetParam());
  ASSERT_NO_FATAL_FAILURE(answerTheQuestions(s, "Y"));
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 1));
  s.send("Y\r");
  ASSERT_TRUE(waitForCount(s, kDeleteQuestion, 1));
  s.send("Y\r");
  // Disk 2's confirmation comes next: it ends before anything is typed.
  ASSERT_TRUE(waitForCount(s, "Press Y when ready? *Break*", 1));
  ASSERT_TRUE(waitForCount(s, "Hit any key to return to system", 1));
  const Screen screen = s.screen();
  const int broken = rowReading(screen, "Press Y when ready? *Break*");
  ASSERT_NE(broken, 0) << screen.dump();
  EXPECT_EQ(row(screen, broken - 1), "Get DISK 2 Ready") << screen.dump();
  EXPECT_EQ(row(screen, broken + 1), "Hit any key to return to system") << screen.dump();
  EXPECT_TRUE(s.allFired());
  s.send(" ");
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST_P(DuringACommand, TheSpaceBarWaitThatComesFirstDropsTheBreak) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  // Disk 3's "C:" is followed by the main directory's command, then the space bar wait.
  PausingSandbox sandbox(3);
  PtySession s(sandbox.options());
  interruptAtThePause(s, GetParam());
  ASSERT_NO_FATAL_FAILURE(runWholeBackup(s, [](int) {}));
  EXPECT_EQ(occurrences(s.screen(), "*Break*"), 0) << wholeText(s.screen());
  EXPECT_TRUE(s.allFired());
}

INSTANTIATE_TEST_SUITE_P(Interrupts, DuringACommand,
                         testing::Values(Interrupt{"Sigint", SIGINT, ""},
                                         Interrupt{"CtrlC", 0, "\x03"}),
                         [](const testing::TestParamInfo<Interrupt>& i) { return i.param.name; });

}  // namespace
}  // namespace backup::e2e
