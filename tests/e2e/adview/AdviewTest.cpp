// The ad viewer as a real program in a pseudo-terminal: the screens it leaves, its
// exit codes, standard output redirected, and SIGINT standing for Ctrl-Break.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/TerminalKeys.h"

namespace {

using e2e::ExitStatus;
using e2e::PtySession;

const std::string prompt = "Press [ENTER]";
const std::string missingReport = "Runtime error 002 at 0000:00A2.";

std::string numberedLines(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) file += "line " + std::to_string(i) + "\r\n";
  return file;
}

e2e::SessionOptions viewerIn(const e2e::Sandbox& box) {
  return {.argv = {e2e::binaryPath("adview")},
          .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"},
          .workingDirectory = box.root()};
}

class AdviewE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(e2e::binaryPath("adview"))) GTEST_SKIP() << "adview is not built";
  }
};

// The screen holds text on row 1 and nothing else.
bool onlyOnTheFirstRow(const e2e::Screen& screen, const std::string& text) {
  return screen.text().find_last_not_of('\n') + 1 == text.size() && screen.find(1, text) == 1;
}

int rowOf(const e2e::Screen& screen, const std::string& text) {
  for (int r = 1; r <= screen.rows(); ++r) {
    if (screen.find(r, text) != 0) return r;
  }
  return 0;
}

TEST_F(AdviewE2E, MissingFileReportsOnTheFirstRowOfTheClearedScreen) {
  e2e::Sandbox box;
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(2)));
  const e2e::Screen screen = s.screen();
  EXPECT_TRUE(onlyOnTheFirstRow(screen, missingReport)) << screen.dump();
  EXPECT_EQ(screen.foregroundMap(1).substr(0, missingReport.size()),
            std::string(missingReport.size(), 'F'));
  EXPECT_EQ(screen.backgroundMap(1).substr(0, missingReport.size()),
            std::string(missingReport.size(), '0'));
  EXPECT_TRUE(s.terminalRestored());
}

TEST_F(AdviewE2E, AMappedFolderThatIsMissingIsRefusedBeforeTheTerminalIsTouched) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "ad\r\n");
  e2e::SessionOptions o = viewerIn(box);
  const std::string gone = box.path("gone").string();
  o.unsetEnvironment = {"KVDOS_STATE"};
  o.environment = {"KVDOS_DRIVES=A=" + gone + ";C=/"};
  PtySession s(o);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_TRUE(
      onlyOnTheFirstRow(s.screen(), "adview: KVDOS_DRIVES: drive A: " + gone + " does not exist"))
      << s.screen().text();
}

TEST_F(AdviewE2E, ShowsTheFileLineByLineAndEndsWithEnter) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", numberedLines(8));
  PtySession s(viewerIn(box));
  // Part of the text is on the screen while the rest is still to come.
  ASSERT_TRUE(s.waitFor(
      [](const e2e::Screen& sc) { return sc.find(1, "line 1") == 1 && !sc.contains("line 8"); },
      PtySession::kDefaultTimeout, "the first line without the last"));
  ASSERT_TRUE(s.waitForTextAt(9, 1, prompt));
  s.send("hi");
  ASSERT_TRUE(s.waitForTextAt(10, 1, "hi"));
  s.send(e2e::key::enter);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  const e2e::Screen screen = s.screen();
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(screen.find(i, "line " + std::to_string(i)), 1);
  EXPECT_EQ(screen.foregroundMap(1).substr(0, 6), "FFFFFF");
  EXPECT_EQ(screen.cursor().row, 11);
  EXPECT_TRUE(s.terminalRestored());
}

// The demo's sample ad is CP437 with CR LF line ends: its frame and shading show as
// box-drawing and block glyphs, every line fits a row, and the prompt follows it.
TEST_F(AdviewE2E, ShowsTheDemoInstallationsSampleAd) {
  e2e::Sandbox box;
  std::filesystem::copy_file(e2e::sourcePath("demo/installation/KV/BBS_AD.TXT"),
                             box.path("BBS_AD.TXT"));
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.waitForTextAt(16, 1, prompt));
  s.send(e2e::key::enter);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  const e2e::Screen screen = s.screen();
  EXPECT_EQ(screen.find(1, "╔════"), 1) << screen.dump();
  EXPECT_EQ(screen.find(2, "░▒▓█  T H E   K E L V A R I N   B B S  █▓▒░"), 18);
  EXPECT_EQ(screen.find(7, "■ File areas: shareware, utilities and the latest ßeta releases"), 4);
  EXPECT_EQ(screen.find(14, "╚════"), 1);
  // The frame's rows end in column 78, and no line wraps into the row below.
  for (int r = 1; r <= 14; ++r) {
    const std::u32string chars = screen.rowChars(r);
    EXPECT_EQ(chars.find_last_not_of(U' '), 77u) << r;
  }
  EXPECT_EQ(screen.find(15, "Backed up every night onto three floppies"), 18);
}

TEST_F(AdviewE2E, ScrollsTheWholeScreenForMoreLinesThanRows) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", numberedLines(27));
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.waitForTextAt(24, 1, prompt, std::chrono::seconds(20)));
  const e2e::Screen screen = s.screen();
  EXPECT_EQ(screen.find(1, "line 5"), 1) << screen.dump();
  EXPECT_EQ(screen.find(23, "line 27"), 1) << screen.dump();
  s.send(e2e::key::enter);
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));
}

TEST_F(AdviewE2E, RedirectedOutputLeavesTheTextOnScreenAndTheFileEmpty) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "on the screen\r\n");
  const std::string typedAhead = box.write("input", "\r\n").string();
  e2e::SessionOptions options = viewerIn(box);
  options.standardInput = typedAhead;
  options.standardOutput = box.path("out");
  PtySession s(options);
  ASSERT_TRUE(s.waitForTextAt(2, 1, prompt));
  // The keyboard is the terminal: what standard input holds is not an Enter.
  s.send("k");
  ASSERT_TRUE(s.waitForTextAt(3, 1, "k"));
  s.send(e2e::key::enter);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_EQ(s.screen().find(1, "on the screen"), 1);
  EXPECT_EQ(box.read("out"), std::string());
}

TEST_F(AdviewE2E, RedirectedOutputTakesTheFailureReport) {
  e2e::Sandbox box;
  e2e::SessionOptions options = viewerIn(box);
  options.standardOutput = box.path("out");
  PtySession s(options);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(2)));
  EXPECT_EQ(box.read("out"), missingReport + "\r\n");
  EXPECT_FALSE(s.screen().contains("Runtime error"));
}

TEST_F(AdviewE2E, FileNameAndAccessErrors) {
  {
    e2e::Sandbox box;
    box.write("bbs_ad.txt", "any case\r\n");
    PtySession s(viewerIn(box));
    ASSERT_TRUE(s.waitForTextAt(2, 1, prompt));
    EXPECT_EQ(s.screen().find(1, "any case"), 1);
    s.send(e2e::key::enter);
    EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  }
  {
    e2e::Sandbox box;
    box.makeDirectory("BBS_AD.TXT");
    PtySession s(viewerIn(box));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(5)));
    EXPECT_TRUE(onlyOnTheFirstRow(s.screen(), "Runtime error 005 at 0000:00A2."))
        << s.screen().dump();
  }
}

TEST_F(AdviewE2E, SigintDuringTheDisplayEndsAfterTheLineBeingWritten) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", numberedLines(20));
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.waitForTextAt(2, 1, "line 2"));
  ASSERT_TRUE(s.signal(SIGINT));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(255)));
  const e2e::Screen screen = s.screen();
  const int stop = rowOf(screen, "^C");
  ASSERT_GT(stop, 2) << screen.dump();
  EXPECT_EQ(screen.find(stop, "^C"), 1) << screen.dump();
  // Every line above it in order, nothing after it, no prompt.
  for (int r = 1; r < stop; ++r) EXPECT_EQ(screen.rowText(r).find("line " + std::to_string(r)), 0u);
  for (int r = stop + 1; r <= screen.rows(); ++r)
    EXPECT_EQ(screen.rowText(r).find_first_not_of(' '), std::string::npos);
  EXPECT_FALSE(screen.contains(prompt));
  EXPECT_TRUE(s.terminalRestored());
}

TEST_F(AdviewE2E, SigintAtThePromptFollowsTheTypedText) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "ad\r\n");
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.waitForTextAt(2, 1, prompt));
  s.send("ab");
  ASSERT_TRUE(s.waitForTextAt(3, 1, "ab"));
  ASSERT_TRUE(s.signal(SIGINT));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(255)));
  EXPECT_EQ(s.screen().find(3, "ab^C"), 1) << s.screen().dump();
  EXPECT_EQ(s.screen().cursor().row, 4);
  EXPECT_TRUE(s.terminalRestored());
}

TEST_F(AdviewE2E, EndedByTimeoutFromAScriptTheTerminalIsRestored) {
  // timeout runs the viewer in a process group of its own, in the background of
  // the script's terminal: handing the terminal back must not stop it there.
  if (!std::filesystem::exists("/usr/bin/timeout")) GTEST_SKIP() << "no timeout(1)";
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", numberedLines(3));
  e2e::SessionOptions o = viewerIn(box);
  o.argv = {"/bin/sh", "-c", "timeout -s TERM 2 \"$0\"", e2e::binaryPath("adview")};
  PtySession s(o);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(124)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST_F(AdviewE2E, AnAdFileThatNeverEndsFailsOnceItIsFarTooLong) {
  e2e::Sandbox box;
  std::filesystem::create_symlink("/dev/zero", box.path("BBS_AD.TXT"));
  PtySession s(viewerIn(box));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(11)));
  EXPECT_TRUE(onlyOnTheFirstRow(s.screen(), "Runtime error 011 at 0000:00DC."))
      << s.screen().dump();
  EXPECT_TRUE(s.terminalRestored());
}

// Whether process pid has file open, asked again for up to five seconds.
bool holdsOpen(pid_t pid, const std::filesystem::path& file) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int tries = 0; tries < 500; ++tries) {
    std::error_code e;
    for (const auto& fd : std::filesystem::directory_iterator(fds, e)) {
      if (std::filesystem::read_symlink(fd.path(), e) == file) return true;
    }
    usleep(10000);
  }
  return false;
}

TEST_F(AdviewE2E, SigintWhileAFifoThatNobodyWritesToIsReadEndsIt) {
  e2e::Sandbox box;
  const std::filesystem::path fifo = box.path("BBS_AD.TXT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing (O_RDWR does not wait for a reader) and never written to.
  const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  PtySession s(viewerIn(box));
  // Once the viewer holds the file open, the next thing it does is read it.
  ASSERT_TRUE(holdsOpen(s.pid(), fifo));
  ASSERT_TRUE(s.signal(SIGINT));
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(255)));
  close(writer);
  EXPECT_FALSE(s.screen().contains(prompt)) << s.screen().dump();
  EXPECT_TRUE(s.terminalRestored());
}

}  // namespace
