// Folders the sysop's user may not enter: the CD into one fails with Access denied,
// the pack and the move of that folder are not run (they would work on the folder
// left current), the run goes on to the other folders and the failure list names
// them; and a current folder that can no longer be entered makes the commands
// started there fail, never the run. Permission bits hold only for an unprivileged
// user: when the tests run as root the wizard runs as nobody (65534) through setpriv.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "WizardSession.h"

namespace backup::e2e {
namespace {

using ::e2e::ExitStatus;
namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
const char* setpriv = "/usr/bin/setpriv";

// The wizard over sandbox run as the unprivileged user, from copies of the programs
// in the sandbox's bin (drive D:), which that user can reach. Sets why to the reason
// when it cannot be done here.
::e2e::SessionOptions unprivilegedOptions(const BackupSandbox& sandbox, std::string& why) {
  const fs::path bin = sandbox.box.path("bin");
  fs::create_directories(bin);
  for (const char* program : {"KVBACK10", "command", "pkzip"}) {
    fs::copy_file(::e2e::binaryPath(program), bin / program, fs::copy_options::overwrite_existing);
  }
  ::e2e::SessionOptions o = sandbox.options();
  o.argv = {(bin / "KVBACK10").string()};
  for (std::string& e : o.environment) {
    if (e.rfind("KVDOS_DRIVES=", 0) == 0) {
      e = "KVDOS_DRIVES=A=" + sandbox.floppy().string() + ";C=" + sandbox.box.path("c").string() +
          ";D=" + bin.string();
    }
  }
  if (::geteuid() != 0) return o;
  if (::access(setpriv, X_OK) != 0) {
    why = "running as root, and setpriv is not installed to switch to an unprivileged user";
    return o;
  }
  // Every folder above the sandbox must let that user through.
  for (fs::path up = sandbox.box.root().parent_path(); up != up.root_path();
       up = up.parent_path()) {
    if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
      why = up.string() + " cannot be searched by an unprivileged user";
      return o;
    }
  }
  std::error_code ignored;
  bool handed = ::lchown(sandbox.box.root().c_str(), nobody, nobody) == 0;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.box.root(), ignored)) {
    handed = ::lchown(entry.path().c_str(), nobody, nobody) == 0 && handed;
  }
  if (!handed) {
    why = "the sandbox cannot be handed to an unprivileged user";
    return o;
  }
  o.argv.insert(o.argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  return o;
}

// Whether permission bits stop this process's user (not so for root, or a user with
// the capability to pass them).
bool bitsHold(const fs::path& lockedDirectory) {
  return ::geteuid() == 0 || ::access(lockedDirectory.c_str(), X_OK) != 0;
}

// Answers the questions without clearing (running beforeStart at the start prompt),
// confirms the three disks and waits for the failure list and exit status 1;
// returns the failure list's lines.
std::vector<std::string> failureListOfRun(::e2e::PtySession& s,
                                          const std::function<void()>& beforeStart = {}) {
  std::vector<std::string> lines;
  answerTheQuestions(s, "N");
  EXPECT_TRUE(s.waitForText(23, "Press SPACEBAR to begin"));
  if (beforeStart) beforeStart();
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    if (!waitForCount(s, "Place an EMPTY 1.44MB disk.  Press Y when ready.", disk,
                      std::chrono::seconds(60))) {
      ADD_FAILURE() << "disk " << disk << " not asked for:\n" << wholeText(s.screen());
      return lines;
    }
    s.send("y");
  }
  EXPECT_TRUE(s.waitForScreenContains(kNotBackedUp, std::chrono::seconds(60)))
      << wholeText(s.screen());
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());
  const ::e2e::Screen screen = s.screen();
  EXPECT_EQ(occurrences(screen, "Illegal function call"), 0) << wholeText(screen);
  // The list's lines, from the scrolled-off text on.
  std::istringstream text(wholeText(screen));
  std::string line;
  while (std::getline(text, line) && line != kNotBackedUp) {
  }
  while (std::getline(text, line) && !line.empty()) lines.push_back(line);
  return lines;
}

TEST(AccessE2E, AFolderThatCannotBeEnteredIsListedAndTheOthersAreBackedUp) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  std::string why;
  const ::e2e::SessionOptions options = unprivilegedOptions(sandbox, why);
  if (!why.empty()) GTEST_SKIP() << why;
  const fs::path logs = sandbox.installation() / "LOGS";
  fs::permissions(logs, fs::perms::none);
  if (!bitsHold(logs)) GTEST_SKIP() << "this user enters folders without search permission";

  ::e2e::PtySession s(options);
  const std::vector<std::string> failed = failureListOfRun(s);
  fs::permissions(logs, fs::perms(0755));
  EXPECT_EQ(failed, (std::vector<std::string>{"  CD LOGS (exit status 1)",
                                              "  PKZIP LOGS.ZIP (not run: CD LOGS failed)",
                                              "  MOVE LOGS.ZIP A: (not run: CD LOGS failed)"}));
  EXPECT_GE(occurrences(s.screen(), "Access denied: LOGS"), 1) << wholeText(s.screen());
  // Every other folder packed from itself and moved; nothing packed in LOGS's name.
  std::vector<std::string> onFloppy;
  for (const auto& entry : fs::directory_iterator(sandbox.floppy())) {
    onFloppy.push_back(entry.path().filename().string());
  }
  std::sort(onFloppy.begin(), onFloppy.end());
  EXPECT_EQ(onFloppy, (std::vector<std::string>{"DATA.ZIP", "MAIN.ZIP", "MENU.ZIP", "MISC.ZIP",
                                                "MSGS.ZIP", "OLD.TXT"}));
  EXPECT_FALSE(fs::exists(sandbox.installation() / "LOGS.ZIP"));
  struct stat made {};
  ASSERT_EQ(::stat((sandbox.floppy() / "MAIN.ZIP").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, ::geteuid() == 0 ? nobody : ::geteuid());  // the user it ran as
  const std::string listMenu = "unzip -Z1 '" + (sandbox.floppy() / "MENU.ZIP").string() + "'";
  EXPECT_EQ(std::system((listMenu + " | grep -qx MAIN.MNU").c_str()), 0);
}

// The main folder locked after the directory command made it current: no command can
// start there, and each is a failed command, as is every CD made from there.
TEST(AccessE2E, ACurrentFolderLockedMeanwhileFailsItsCommandsAndNotTheRun) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  BackupSandbox sandbox;
  std::string why;
  const ::e2e::SessionOptions options = unprivilegedOptions(sandbox, why);
  if (!why.empty()) GTEST_SKIP() << why;
  const fs::path main = sandbox.installation();
  fs::permissions(main, fs::perms::none);
  const bool hold = bitsHold(main);
  fs::permissions(main, fs::perms(0755));
  if (!hold) GTEST_SKIP() << "this user enters folders without search permission";

  ::e2e::PtySession s(options);
  const std::vector<std::string> failed =
      failureListOfRun(s, [&] { fs::permissions(main, fs::perms::none); });
  fs::permissions(main, fs::perms(0755));
  ASSERT_GE(failed.size(), 3u);
  EXPECT_EQ(failed[0], "  PKZIP MAIN.ZIP (exit status 1)");
  EXPECT_EQ(failed[1], "  MOVE MAIN.ZIP A: (exit status 1)");
  EXPECT_EQ(failed[2], "  CD DATA (exit status 1)");
  EXPECT_EQ(sandbox.box.read("a/OLD.TXT"), "old floppy file");
  EXPECT_FALSE(fs::exists(main / "MAIN.ZIP"));
}

}  // namespace
}  // namespace backup::e2e
