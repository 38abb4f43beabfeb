#include <gtest/gtest.h>

#include "SimInterpreter.h"
#include "backup/Wizard.h"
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

}  // namespace
}  // namespace backup::test
