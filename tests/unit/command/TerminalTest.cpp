// The interpreter on a terminal of its own: keys it does not read are neither echoed
// nor taken, its question echoes what it reads, and the terminal's settings go back
// however it ends.

#include <gtest/gtest.h>

#include "tests/support/PtyProcess.h"
#include "tests/support/ShellFixture.h"

namespace {

using kvtest::PtyProcess;
using kvtest::sameSettings;

constexpr const char* prompt = "Delete every file in A:\\ (Y/N)? ";

class InterpreterTerminalTest : public kvtest::ShellFixture {
 protected:
  InterpreterTerminalTest() {
    tree.directory("c/KV");
    EXPECT_EQ(command("A:").status, 0);
  }
  void oldFiles() {
    tree.file("a/OLD1.ZIP", "1");
    tree.file("a/OLD2.ZIP", "2");
  }
  bool oldFilesThere() { return listing("a") == std::vector<std::string>{"OLD1.ZIP", "OLD2.ZIP"}; }
  std::unique_ptr<PtyProcess> start(const std::string& line) {
    auto process = std::make_unique<PtyProcess>(
        KV_BIN_DIR "/command", std::vector<std::string>{"/C " + line}, tree.root());
    EXPECT_TRUE(process->started());
    return process;
  }
};

TEST_F(InterpreterTerminalTest, KeysTypedWhileItDoesNotReadStayUnreadAndUnseen) {
  auto cd = start("CD");
  // Output held by flow control (XOFF) keeps the interpreter from ending before the
  // keys are typed; the terminal takes XOFF and XON itself.
  cd->type("\x13");
  ASSERT_TRUE(cd->waitUntilQuiet());
  cd->type("y\rF");
  cd->type("\x11");
  EXPECT_EQ(cd->wait(), 0);
  EXPECT_EQ(cd->output(), "A:\\\n");
  EXPECT_TRUE(sameSettings(cd->settingsNow(), cd->found()));
  EXPECT_EQ(cd->unreadInput(), "y\nF");  // the terminal's own CR to LF stays as found
}

TEST_F(InterpreterTerminalTest, TheQuestionEchoesWhatItReads) {
  const struct {
    const char* keys;
    const char* shown;  // after the first question
    bool deleted;
  } cases[] = {
      {"Y\r", "Y\r\n", true},
      {"y\n", "y\r\n", true},
      {"N\bY\r", "N\b \bY\r\n", true},
      {"yes\x7f\x7f\r", "yes\b \b\b \b\r\n", true},
      {"\x7f\x01\x7fn\r",
       "^A\b \b\b \bn\r\n"
       "Nothing deleted\n",
       false},
      {"x\r\nY\r", "x\r\nDelete every file in A:\\ (Y/N)? Y\r\n", true},
  };
  // CR LF is one Enter, and the settings' own CR to LF is off, so that CR comes as CR.
  termios settings = kvtest::shellSettings();
  settings.c_iflag &= static_cast<tcflag_t>(~ICRNL);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    oldFiles();
    PtyProcess del(KV_BIN_DIR "/command", {"/C DEL *.*"}, tree.root(), settings);
    ASSERT_TRUE(del.waitForOutput(prompt)) << del.output();
    del.type(c.keys);
    EXPECT_EQ(del.wait(), 0);
    EXPECT_EQ(del.output(), prompt + std::string(c.shown));
    EXPECT_EQ(oldFilesThere(), !c.deleted);
    EXPECT_TRUE(sameSettings(del.settingsNow(), del.found()));
  }
}

TEST_F(InterpreterTerminalTest, EndingBySignalPutsTheSettingsBack) {
  const struct {
    const char* how;
    int signal;
    const char* keys;  // typed instead of the signal sent, when given
  } cases[] = {
      {"Ctrl-C typed", SIGINT, "\x03"},
      {"SIGINT", SIGINT, nullptr},
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    oldFiles();
    PtyProcess del(KV_BIN_DIR "/command", {"/C DEL *.*"}, tree.root());
    ASSERT_TRUE(del.waitForOutput(prompt)) << del.output();
    del.type("Y");
    if (c.keys != nullptr) {
      del.type(c.keys);
    } else {
      ASSERT_TRUE(del.waitForOutput(std::string(prompt) + "Y"));
      ::kill(del.pid(), c.signal);
    }
    EXPECT_EQ(del.wait(), 128 + c.signal);
    EXPECT_TRUE(sameSettings(del.settingsNow(), del.found()));
    EXPECT_TRUE(oldFilesThere());
  }
}

}  // namespace
