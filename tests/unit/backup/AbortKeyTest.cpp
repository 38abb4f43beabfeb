#include <gtest/gtest.h>

#include "SimInterpreter.h"
#include "backup/Run.h"
#include "pc/Keys.h"

namespace backup::test {
namespace {

const char* kAbortQuestion = "Are you sure you want to ABORT [Y/n]?";

TEST(AbortKey, F1InALineInputOpensTheDialogueAfterEnterAndYEnds) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD");
  m.keyboard.queue(pc::keys::function(1, pc::modifier::shift));
  m.keyboard.type("\\KV\r\ryes\ry\r");
  EXPECT_EQ(m.run(backup::run), 0);
  EXPECT_EQ(m.display.trimmedRow(1), kAbortQuestion);
  EXPECT_EQ(m.display.trimmedRow(2), std::string(kAbortQuestion) + " yes");
  EXPECT_EQ(m.display.trimmedRow(3), std::string(kAbortQuestion) + " y");
  EXPECT_EQ(m.display.trimmedRow(4), "");  // nothing more is written
  EXPECT_TRUE(shell.ran.empty());
  EXPECT_EQ(m.keyboard.installed(), &m.keyboard.systemHandler());
}

TEST(AbortKey, NAtTheSpaceBarWaitGoesOnWaiting) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\rn\r");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("n\rx ");
  EXPECT_THROW(m.run(backup::run), pc::sim::Blocked);  // waits at the first disk
  std::string all = m.display.screenText();
  EXPECT_EQ(all.find("Press SPACEBAR"), std::string::npos);
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"CD\\KV", "PKZIP MAIN.ZIP"}));
  EXPECT_EQ(m.display.trimmedRow(1), "Backing up MAIN, please wait...Get DISK 1 Ready");
  EXPECT_EQ(m.display.trimmedRow(2), "Place an EMPTY 1.44MB disk.  Press Y when ready.");
}

TEST(AbortKey, F1RightAfterTheDiskLabelOpensTheDialogueBeforeThePromptLine) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\rn\r ");
  bool pressed = false;
  m.display.afterWrite = [&](pc::Position, pc::BytesView text) {
    if (text != " Ready" || pressed) return;
    pressed = true;
    m.keyboard.press(pc::keys::function(1));
  };
  m.keyboard.type("N\ry");
  EXPECT_THROW(m.run(backup::run), pc::sim::Blocked);  // waits at the second disk
  ASSERT_TRUE(pressed);
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " N");
  EXPECT_EQ(m.display.trimmedRow(2), "Place an EMPTY 1.44MB disk.  Press Y when ready.");
  EXPECT_EQ(m.display.screenText().find("Get DISK 1"), std::string::npos);
  // The y answered the prompt that followed the dialogue.
  ASSERT_GE(shell.lines().size(), 3u);
  EXPECT_EQ(shell.lines()[2], "MOVE MAIN.ZIP A:");
}

TEST(AbortKey, TheDialogueKeepsTheWizardsColourAndComesBackAfterAPressDuringIt) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\rn\r");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("N");
  m.keyboard.queue(pc::keys::function(1));  // pressed while the dialogue is up
  m.keyboard.type("\rY\r");
  EXPECT_EQ(m.run(backup::run), 0);
  // After N one more step ran, then the dialogue came back on a cleared screen.
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " Y");
  EXPECT_EQ(m.display.trimmedRow(2), "");
  EXPECT_EQ(m.display.cellAt({1, 1}).attribute, 0x0C);  // the start prompt's colour
  EXPECT_TRUE(shell.lines() == std::vector<std::string>{"CD\\KV"});
}

// The drive question's answer is a step of its own: the press taken during the
// dialogue opens it again there, before the question is asked again.
TEST(AbortKey, F1DuringADialogueAtTheDriveQuestionReopensItBeforeTheQuestion) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\rx");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("\rN");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("\rY\r");
  EXPECT_EQ(m.run(backup::run), 0);
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " Y");
  EXPECT_EQ(m.display.trimmedRow(2), "");
  EXPECT_EQ(m.keyboard.scriptLeft(), 0u);
}

// A Y typed before F1 no longer counts: the disk is cleared only after a new Y.
TEST(AbortKey, NInsideTheClearConfirmationAsksAgain) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\ry\rY");
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("\rN\rY\r");
  EXPECT_THROW(m.run(backup::run), pc::sim::Blocked);  // at disk 2's confirmation
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"A:", "DEL *.*", "C:"}));
  EXPECT_EQ(shell.ran[0].keysLeft, 0u);  // only after the new Y
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " N");
  EXPECT_EQ(m.display.trimmedRow(2), "Press Y when ready? Y");  // no disk label
  EXPECT_EQ(m.display.trimmedRow(3), "Get DISK 2 Ready");
}

// F1 typed while a text is written arrives at the machine, and its interrupt runs at
// a later keyboard call of the program (as on the host, where only a read of the
// terminal delivers it): the next one, or the one after callsBefore more.
void f1ArrivesAfter(pc::sim::SimMachine& m, const std::string& text, bool& arrived,
                    int callsBefore = 0) {
  m.display.afterWrite = [&m, text, &arrived, callsBefore](pc::Position, pc::BytesView written) {
    if (written != text || arrived) return;
    arrived = true;
    m.keyboard.arrive(pc::keys::function(1), callsBefore);
  };
}

TEST(AbortKey, F1WhileTheCompletionTextIsWrittenOpensTheDialogueAndNEndsAllTheSame) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\rn\r yyy");
  bool arrived = false;
  f1ArrivesAfter(m, "Kelvarin is now backed up on 3 different disks", arrived);
  m.keyboard.type("n\r");
  EXPECT_EQ(m.run(backup::run), 0);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " n");
  EXPECT_EQ(m.display.screenText().find("backed up on 3"), std::string::npos);
  EXPECT_EQ(m.keyboard.scriptLeft(), 0u);
}

TEST(AbortKey, F1JustBeforeACommandSurvivesItAndOpensTheDialogueAfterIt) {
  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  m.keyboard.type("CD\\KV\ra\rn\r ");
  bool arrived = false;
  // Past the polling point after the text: it arrives before the hook is removed.
  f1ArrivesAfter(m, "Backing up MAIN, please wait...", arrived, 1);
  std::size_t bufferedInCommand = 99;
  shell.also = [&](const std::string& line) {
    if (line == "PKZIP MAIN.ZIP") bufferedInCommand = m.keyboard.buffered();
  };
  m.keyboard.type("Y\r");
  EXPECT_EQ(m.run(backup::run), 0);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(bufferedInCommand, 0u) << "F1 never reached the command's type-ahead";
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"CD\\KV", "PKZIP MAIN.ZIP"}));
  EXPECT_EQ(m.display.trimmedRow(1), std::string(kAbortQuestion) + " Y");
}

}  // namespace
}  // namespace backup::test
