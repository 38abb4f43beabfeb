/*
 * Common ground for the wizard's tests: finding text on the emulated screen, waiting for it,
 * answering the opening questions and building a small installation to back up. Text is looked for
 * in the scrolled-off lines as well as the visible rows, so a prompt still counts after it has
 * left the screen. Waiting by count rests on that.
 */
#include "WizardSession.h"

#include <algorithm>
#include <thread>

namespace backup::e2e {

bool programsBuilt() {
  for (const char* p : {"KVBACK10", "command", "pkzip"}) {
    if (!std::filesystem::exists(::e2e::binaryPath(p))) return false;
  }
  return true;
}

int occurrences(const ::e2e::Screen& screen, const std::string& text) {
  int n = 0;
  auto count = [&](const std::string& line) {
    // Moving on by one character counts overlapping matches too. Each line is searched by itself,
    // so text that wraps onto the next row is not found.
    for (std::size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) {
      ++n;
    }
  };
  for (const std::string& line : screen.scrollback()) count(line);
  for (int r = 1; r <= screen.rows(); ++r) count(row(screen, r));
  return n;
}

std::string wholeText(const ::e2e::Screen& screen) {
  std::string text;
  for (const std::string& line : screen.scrollback()) text += line + "\n";
  for (int r = 1; r <= screen.rows(); ++r) text += row(screen, r) + "\n";
  return text;
}

testing::AssertionResult waitForCount(::e2e::PtySession& s, const std::string& text, int n,
                                      ::e2e::PtySession::Duration timeout) {
  // At least n, not exactly n: the program may have written the text again before the screen is
  // looked at.
  return s.waitFor([&](const ::e2e::Screen& screen) { return occurrences(screen, text) >= n; },
                   timeout, text + " x" + std::to_string(n));
}

::e2e::Screen quietScreen(::e2e::PtySession& s, std::chrono::milliseconds quiet) {
  std::size_t written = s.rawOutput().size();
  while (true) {
    std::this_thread::sleep_for(quiet);
    // The screen is taken before the size is read. Output that arrives between the two changes the
    // size and sends the loop round again, so a half-drawn screen is not returned. There is no
    // time limit: the program has to fall silent.
    const ::e2e::Screen screen = s.screen();
    const std::size_t now = s.rawOutput().size();
    if (now == written) return screen;
    written = now;
  }
}

void answerTheQuestions(::e2e::PtySession& s, const std::string& clearAnswer,
                        const std::string& directoryCommand, ::e2e::PtySession::Duration timeout) {
  ASSERT_TRUE(s.waitForText(11, "?", timeout));
  s.send(directoryCommand + "\r");
  ASSERT_TRUE(s.waitForText(12, kDriveQuestion, timeout));
  s.send("A\r");
  ASSERT_TRUE(s.waitForText(13, kClearQuestion, timeout));
  s.send(clearAnswer + "\r");
}

void endsWithFailureReport(::e2e::PtySession& s, const std::string& error) {
  // The match stops before the address itself, so the test does not depend on its value.
  ASSERT_TRUE(s.waitForScreenContains(error + " in module KVBACK10 at address "));
  ASSERT_TRUE(s.waitForScreenContains("Hit any key to return to system"));
  s.send("k");
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(2)));  // a failure report
  EXPECT_TRUE(s.terminalRestored());
}

BackupSandbox::BackupSandbox() {
  box.write("c/KV/KV.EXE", std::string(3000, 'x') + "main program");
  box.write("c/KV/KV.CFG", "NODE=1\r\nSYSOP=Pat\r\n");
  box.write("c/KV/DATA/USERS.DAT", std::string(2000, 'u'));
  box.write("c/KV/DATA/FILES.DAT", "files\r\n");
  box.write("c/KV/LOGS/CALLERS.LOG", "caller 1\r\ncaller 2\r\n");
  box.write("c/KV/MENU/MAIN.MNU", "menu\r\n");
  box.write("c/KV/MISC/BULLET.TXT", "bulletin\r\n");
  box.write("c/KV/MSGS/GENERAL.MSG", std::string(5000, 'm'));
  box.write("a/OLD.TXT", "old floppy file");
  box.makeDirectory("c/TMP");
}

::e2e::SessionOptions BackupSandbox::options(bool withComspec) const {
  std::string bin = std::filesystem::path(::e2e::binaryPath("command")).parent_path().string();
  ::e2e::SessionOptions o;
  o.argv = {::e2e::binaryPath("KVBACK10")};
  o.workingDirectory = box.path("c");
  o.environment = {
      "KVDOS_DRIVES=A=" + box.path("a").string() + ";C=" + box.path("c").string() + ";D=" + bin,
      "PATH=D:\\"};
  if (withComspec) o.environment.push_back("COMSPEC=D:\\command");
  o.unsetEnvironment = {"KVDOS_STATE"};
  // Leaving COMSPEC out of the list is not enough: one inherited from the test's own environment
  // has to be removed as well.
  if (!withComspec) o.unsetEnvironment.push_back("COMSPEC");
  return o;
}

std::vector<std::string> BackupSandbox::filesOf(const std::string& set) const {
  // MAIN stands for the files directly in KV, any other set for the subdirectory of that name. The
  // iterator does not descend, so MAIN gives KV.CFG and KV.EXE but nothing from DATA.
  std::filesystem::path dir = set == "MAIN" ? installation() : installation() / set;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  // Directory iteration has no set order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace backup::e2e
