// The wizard and its command as one job: a stop of the wizard stops the command on
// its terminal too and a continue goes on with both, the screen repainted; a hang-up
// ends the command's session with the wizard, so that nothing is left running.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "WizardSession.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
using ::e2e::PtySession;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The state letter of a process (R, S, T, Z, ...), or 0 when it is gone.
char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// The process number of a process's first child (the shell's: the wizard), or -1.
pid_t firstChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// Whether a process is stopped, or is a shell held in its vfork() wait ('D') by a child
// that the stop caught before it could exec: that shell goes on only with its child.
bool stopped(pid_t pid) {
  const char state = stateOf(pid);
  if (state == 'T') return true;
  const pid_t child = state == 'D' ? firstChildOf(pid) : -1;
  return child > 0 && stateOf(child) == 'T';
}

// A sandbox whose interpreter, for the clearing pass's first "C:", writes its process
// number to a file and waits for the file go before it carries the line out.
struct SlowSandbox {
  SlowSandbox() : slow(sandbox.box.makeDirectory("slow")) {
    const fs::path wrapper = sandbox.box.write("slow/interp", "#!/bin/sh\nslow='" + slow.string() +
                                                                  "'\n" + R"(case "$1" in
*"/C C:")
  if [ ! -e "$slow/done" ]; then
    echo $$ > "$slow/pid.tmp" && /bin/mv "$slow/pid.tmp" "$slow/pid"
    while [ ! -e "$slow/go" ]; do /bin/sleep 0.02; done
    : > "$slow/done"
  fi;;
esac
exec ')" + ::e2e::binaryPath("command") + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
  }
  ::e2e::SessionOptions options() const {
    ::e2e::SessionOptions o = sandbox.options();
    for (std::string& e : o.environment) {
      if (e.rfind("KVDOS_DRIVES=", 0) == 0) e += ";E=" + slow.string();
      if (e.rfind("COMSPEC=", 0) == 0) e = "COMSPEC=E:\\interp";
    }
    return o;
  }
  // Runs the session up to the slow command; its process number.
  pid_t startUpToTheCommand(PtySession& s) const {
    answerTheQuestions(s, "Y");
    EXPECT_TRUE(waitForCount(s, "Press Y when ready?", 1));
    s.send("Y\r");
    EXPECT_TRUE(waitForCount(s, kDeleteQuestion, 1));
    s.send("Y\r");
    if (!eventually([&] { return fs::exists(slow / "pid"); })) return -1;
    std::ifstream in(slow / "pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
  }
  void letItGo() const { std::ofstream go(slow / "go"); }

  BackupSandbox sandbox;
  fs::path slow;
};

TEST(JobControlE2E, AStopOfTheWizardStopsItsCommandAndAContinueRepaintsTheScreen) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  SlowSandbox sandbox;
  // A shell with job control runs the wizard as a job (a stop of an orphaned process
  // group would be dropped) and, told to after the stop, brings it back with fg.
  ::e2e::SessionOptions o = sandbox.options();
  const std::string wizard = o.argv.front();
  o.argv = {"/bin/bash", "--norc", "-c", "set -m; \"$0\"; read -r _; fg", wizard};
  PtySession s(o);
  const pid_t command = sandbox.startUpToTheCommand(s);
  ASSERT_GT(command, 0) << s.screen().dump();
  const std::string before = s.screen().dump();
  pid_t pid = -1;
  ASSERT_TRUE(eventually([&] { return (pid = firstChildOf(s.pid())) > 0; }));

  ::kill(pid, SIGTSTP);
  EXPECT_TRUE(eventually([&] { return stateOf(pid) == 'T' && stopped(command); }))
      << "wizard " << stateOf(pid) << ", command " << stateOf(command);
  EXPECT_TRUE(s.waitForScreenContains("Stopped"));
  s.send("\r");  // the shell's fg
  EXPECT_TRUE(eventually([&] { return !stopped(command) && stateOf(pid) != 'T'; }));
  EXPECT_TRUE(s.waitFor([&](const ::e2e::Screen& screen) { return screen.dump() == before; }, 10s,
                        "the screen before the stop"));

  sandbox.letItGo();
  ASSERT_TRUE(waitForCount(s, "Press Y when ready?", 2));
}

TEST(JobControlE2E, AHangUpDuringACommandEndsTheCommandsSessionToo) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  SlowSandbox sandbox;
  PtySession s(sandbox.options());
  const pid_t command = sandbox.startUpToTheCommand(s);
  ASSERT_GT(command, 0) << s.screen().dump();

  ::kill(s.pid(), SIGHUP);
  EXPECT_TRUE(s.exitsWith(ExitStatus::killedBy(SIGHUP)));
  EXPECT_TRUE(eventually([&] { return stateOf(command) == 0 || stateOf(command) == 'Z'; }))
      << "the command is " << stateOf(command);
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
}  // namespace backup::e2e
