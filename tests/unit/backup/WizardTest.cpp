/*
 * Runs the wizard on a simulated PC and checks what the user would see and which commands it
 * starts. Most tests script their answers through m.keyboard, run the wizard to its exit code or
 * until it blocks on a key that was not scripted, then compare screen rows, cell colours and the
 * lines that shell recorded. The members failing, directories and also of shell make chosen
 * commands go wrong. Keys have to be scripted before the run, in the order in which the wizard
 * asks.
 */
#include <gtest/gtest.h>

#include "SimInterpreter.h"
#include "backup/Wizard.h"
#include "pc/Keys.h"
#include "pc/sim/SimMachine.h"

namespace backup::test {
namespace {

using pc::keys::Named;

class WizardTest : public ::testing::Test {
 protected:
  // Needs a script that carries the wizard to its end: if the keys run out first, pc::sim::Blocked
  // leaves m.run and fails the test.
  int runWizard() { return m.run(backup::run); }
  // Runs until the wizard waits for a key that was not scripted.
  void runUntilItWaits() { EXPECT_THROW(m.run(backup::run), pc::sim::Blocked); }
  std::string row(int r) const { return m.display.trimmedRow(r); }
  // Attributes of row r as one hex digit a cell (blink shown as the colour + 16 > 'f').
  std::string colours(int r) const {
    std::string s;
    // Only the low four bits pick the digit, so 0x0C gives 'c' and background or blink bits do not
    // show here; OpeningScreen checks those on the raw attributes.
    for (pc::Attribute a : m.display.rowAttributes(r)) s.push_back("0123456789abcdef"[a & 15]);
    return s;
  }

  // Has to stay above shell, whose initializer takes m: members are built in the order they are
  // declared.
  pc::sim::SimMachine m;
  SimInterpreter shell{m};
};

// Spells out a row of colours from run lengths: {{2, 'f'}, {78, '7'}} gives two 'f' and then 78
// '7'. To equal colours(r) the counts must add up to the row's 80 cells.
std::string runs(std::initializer_list<std::pair<int, char>> parts) {
  std::string s;
  for (auto [count, colour] : parts) s.append(static_cast<std::size_t>(count), colour);
  return s;
}

TEST_F(WizardTest, OpeningScreen) {
  runUntilItWaits();
  // Eleven strings are given and the other fourteen start out empty, so rows 12 to 25 must be
  // blank. The first string is split after \xE1 because a hex escape takes every hex digit that
  // follows and would swallow the e of "eta".
  const std::string rows[25] = {
      "KV Backup v1.0 \xE1"
      "eta      Kelvarin sysop tools - free to share        F1 = ABORT",
      "",
      "",
      "",
      "Please have 3 empty disks ready with each lableled as:",
      "DISK 1, Kelvarin Backup [MAIN]",
      "DISK 2, Kelvarin Backup [DATA, LOGS, MENU, MISC]",
      "DISK 3, Kelvarin Backup [MSGS]",
      "",
      "Enter your MAIN Kelvarin directory. (Ex. CD\\KV)",
      "?",
  };
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), rows[r - 1]) << "row " << r;
  EXPECT_EQ(
      colours(1),
      runs({{25, '9'}, {20, 'd'}, {16, '5'}, {8, '7'}, {3, '1'}, {1, 'f'}, {6, '4'}, {1, '7'}}));
  // The colour ends with the text: 54 characters in 'e', then 26 untouched cells in '7'.
  EXPECT_EQ(colours(5), runs({{54, 'e'}, {26, '7'}}));
  for (int r : {2, 3, 4, 6, 7, 8, 9, 12, 25}) EXPECT_EQ(colours(r), std::string(80, '7')) << r;
  EXPECT_EQ(colours(10), runs({{47, 'f'}, {33, '7'}}));
  EXPECT_EQ(colours(11), runs({{2, 'f'}, {78, '7'}}));
  // Everything is on black, nothing blinks.
  for (int r = 1; r <= 25; ++r) {
    for (pc::Attribute a : m.display.rowAttributes(r)) ASSERT_EQ(a & 0xF0, 0);
  }
  // The question mark and a blank take columns 1 and 2, so typing starts in column 3.
  EXPECT_EQ(m.display.cursor(), (pc::Position{11, 3}));
  EXPECT_EQ(m.display.cursorShape(), pc::CursorShape::Underline);  // waiting for a key
}

TEST_F(WizardTest, EmptyDirectoryAnswerAsksTheQuestionAgain) {
  // An empty answer and one of blanks only are both refused. Each round takes two rows, so the
  // question stands on rows 10, 12 and 14, and the drive question follows on row 16.
  m.keyboard.type("\r  \rCD\\KV\r");
  runUntilItWaits();
  EXPECT_EQ(row(10), "Enter your MAIN Kelvarin directory. (Ex. CD\\KV)");
  EXPECT_EQ(row(11), "?");
  EXPECT_EQ(row(12), "Enter your MAIN Kelvarin directory. (Ex. CD\\KV)");
  EXPECT_EQ(row(13), "?");
  EXPECT_EQ(row(15), "? CD\\KV");
  EXPECT_EQ(row(16), "Which drive letter is for your 3.25 inch disk drive (A or B)?");
}

struct DriveCase {
  const char* answers;  // typed, Enter after each
  const char* driveCommand;
};

// A single A or B is taken in either case, also between blanks or in quotes. In the fifth case A:,
// AB, C and an empty line are turned down one after the other before b is accepted, so the first
// command is B:.
TEST_F(WizardTest, DriveAnswers) {
  const DriveCase cases[] = {
      {"A\r", "A:"},
      {"a\r", "A:"},
      {"B\r", "B:"},
      {"  b  \r", "B:"},
      {"A:\rAB\rC\r\rb\r", "B:"},
      {"\"a\"\r", "A:"},
  };
  for (const DriveCase& dc : cases) {
    // A fresh machine for each case, so that no screen, keys or recorded commands carry over from
    // the one before.
    pc::sim::SimMachine machine;
    SimInterpreter sh(machine);
    // The first y accepts the clearing pass and the second confirms disk 1, which makes the drive
    // switch the first command. The script ends there, so the wizard blocks at disk 2.
    machine.keyboard.type(std::string("CD\\KV\r") + dc.answers + "y\ry\r");
    std::vector<std::string> seen;
    sh.also = [&](const std::string& line) { seen.push_back(line); };
    EXPECT_THROW(machine.run(backup::run), pc::sim::Blocked);
    ASSERT_FALSE(seen.empty()) << dc.answers;
    EXPECT_EQ(seen[0], dc.driveCommand) << dc.answers;
  }
}

TEST_F(WizardTest, CommaInTheDriveAnswerGetsRedoFromStart) {
  m.keyboard.type("CD\\KV\rA,B\r");
  runUntilItWaits();
  const std::string question = "Which drive letter is for your 3.25 inch disk drive (A or B)? ";
  EXPECT_EQ(row(12), question + "A,B");
  EXPECT_EQ(row(13), "");
  EXPECT_EQ(row(14), "Redo from start");
  // The question ends in a blank that trimmedRow drops, hence size() - 1 where no answer stands
  // behind it.
  EXPECT_EQ(row(15), question.substr(0, question.size() - 1));
}

TEST(SelectDrive, FillsTheMoveCommandsInUpperCase) {
  BackupSession s;
  selectDrive(s, 'B');
  EXPECT_EQ(s.driveCommand, "B:");
  EXPECT_EQ(s.moveCommand(ArchiveSet::Main), "MOVE MAIN.ZIP B:");
  EXPECT_EQ(s.moveCommand(ArchiveSet::Msgs), "MOVE MSGS.ZIP B:");
  // A second choice replaces the first drive in the commands.
  selectDrive(s, 'A');
  EXPECT_EQ(s.moveCommand(ArchiveSet::Misc), "MOVE MISC.ZIP A:");
}

// A drive switch that fails leaves the hard disk current: the DEL after it is not
// run there, and is listed as not run.
TEST_F(WizardTest, AFailedDriveSwitchDeletesNothing) {
  // Puts the current drive back to C and the return code to 1, which is how a refused switch looks
  // to the wizard.
  shell.also = [&](const std::string& line) {
    if (line == "A:") {
      m.dos.currentDrive = 'C';
      m.dos.returned = {1, 0};
    }
  };
  // One Y for the clearing question and one for each of its three disks, then the space bar and a
  // y for each disk of the backup.
  m.keyboard.type("CD\\KV\ra\rY\rY\rY\rY\r yyy");
  EXPECT_EQ(runWizard(), 1);
  const std::vector<std::string> lines = shell.lines();
  ASSERT_GE(lines.size(), 7u);
  // C: is still issued after each failed A:; only the DEL between them is left out.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
            (std::vector<std::string>{"A:", "C:", "A:", "C:", "A:", "C:", "CD\\KV"}));
  for (const RanCommand& r : shell.ran) EXPECT_NE(r.line, "DEL *.*") << r.directory;
  const std::string all = m.display.screenText();
  EXPECT_NE(all.find("  A: (exit status 1)\n  DEL *.* (not run: A: failed)"), std::string::npos)
      << all;
}

TEST_F(WizardTest, ClearingPassAsksForEachDiskAndClearsIt) {
  m.keyboard.type("CD\\KV\ra\r\rx\rY\r\rN\ry\rY\ry\r");
  runUntilItWaits();
  // The blank and foreign answers in the script cause no extra command: three rounds of A:, DEL
  // and C: come out, and CD\KV runs before the start prompt is shown.
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"A:", "DEL *.*", "C:", "A:", "DEL *.*",
                                                     "C:", "A:", "DEL *.*", "C:", "CD\\KV"}));
  // The start prompt stands alone on the cleared screen.
  EXPECT_EQ(m.display.screenText(),
            std::string(22, '\n') + std::string(24, ' ') + "Press SPACEBAR to begin");
  // The prompt's 23 characters fill columns 25 to 47 of row 23, light red on black.
  for (int c = 25; c < 48; ++c) EXPECT_EQ(m.display.cellAt({23, c}).attribute, 0x0C);
}

TEST_F(WizardTest, ClearingPassLabelsAreGreen) {
  m.keyboard.type("CD\\KV\ra\ry\r");
  runUntilItWaits();
  // Questions on rows 10 to 13, then the first label and its confirmation.
  EXPECT_EQ(row(14), "Get DISK 1 Ready");
  // Nine cells for "Get DISK ", one brighter cell for the disk number, six for " Ready".
  EXPECT_EQ(colours(14).substr(0, 16), runs({{9, '2'}, {1, 'a'}, {6, '2'}}));
  EXPECT_EQ(row(15), "Press Y when ready?");
  EXPECT_EQ(colours(15).substr(0, 19), std::string(19, '2'));
}

TEST_F(WizardTest, WithoutTheClearingPassTheStartPromptFollowsTheQuestions) {
  m.keyboard.type("CD\\KV\rb\rn\r");
  // Enter, y, the Ctrl-C code and a function key: none of them starts the backup or ends the
  // program.
  m.keyboard.queue({pc::keys::character('\r'), pc::keys::character('y'), pc::keys::character(3),
                    pc::keys::function(2)});
  runUntilItWaits();
  EXPECT_EQ(shell.lines(), std::vector<std::string>{"CD\\KV"});
  EXPECT_EQ(row(23).substr(24), "Press SPACEBAR to begin");
  // Without the clearing pass the screen is not wiped, so the questions still stand above the
  // prompt.
  EXPECT_EQ(row(13), "Go ahead and delete all those old files in the 3 disks [Y/n]? n");
  // Keys other than the space bar were read and dropped without output.
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(m.keyboard.scriptLeft(), 0u);
}

TEST_F(WizardTest, BackupRunIssuesItsCommandsInOrderWithTheDiskPrompts) {
  m.keyboard.type("CD\\KV\ra\rn\r yyy");
  EXPECT_EQ(runWizard(), 0);
  const std::vector<std::string> expected = {
      "CD\\KV", "PKZIP MAIN.ZIP",
      // disk 1
      "MOVE MAIN.ZIP A:", "CD DATA", "PKZIP DATA.ZIP", "CD\\KV", "CD LOGS", "PKZIP LOGS.ZIP",
      "CD\\KV", "CD MENU", "PKZIP MENU.ZIP", "CD\\KV", "CD MISC", "PKZIP MISC.ZIP",
      // disk 2
      "CD\\KV", "CD DATA", "MOVE DATA.ZIP A:", "CD\\KV", "CD LOGS", "MOVE LOGS.ZIP A:", "CD\\KV",
      "CD MENU", "MOVE MENU.ZIP A:", "CD\\KV", "CD MISC", "MOVE MISC.ZIP A:", "CD\\KV", "CD MSGS",
      "PKZIP MSGS.ZIP",
      // disk 3
      "MOVE MSGS.ZIP A:", "CD\\KV"};
  ASSERT_EQ(shell.lines(), expected);
  // The keys left when each command ran show where the three disk prompts took a key.
  std::vector<std::size_t> left;
  for (const RanCommand& r : shell.ran) left.push_back(r.keysLeft);
  // Before the space bar four keys are left, and three once it is taken. Commands 2 to 13 run
  // after the first y (2 left), 14 to 28 after the second (1 left), 29 and 30 after the third (0
  // left).
  std::vector<std::size_t> expectedLeft(31, 3);
  expectedLeft[0] = 4;  // before the space bar
  for (std::size_t i = 2; i < 31; ++i) expectedLeft[i] = i < 14 ? 2 : i < 29 ? 1 : 0;
  EXPECT_EQ(left, expectedLeft);
  // Each archive is packed and moved in its own directory.
  for (const RanCommand& r : shell.ran) {
    if (r.line.rfind("PKZIP ", 0) == 0 || r.line.rfind("MOVE ", 0) == 0) {
      // Works because each set name has four letters: "MOVE DATA.ZIP A:" gives DATA and so
      // C:\KV\DATA. MAIN is packed in C:\KV itself.
      std::string set = r.line.substr(r.line.find(' ') + 1, 4);
      EXPECT_EQ(r.directory, set == "MAIN" ? "C:\\KV" : "C:\\KV\\" + set) << r.line;
    }
  }
}

TEST_F(WizardTest, DiskLabelIsGreenAndItsPromptLineBrightWhite) {
  m.keyboard.type("CD\\KV\ra\rn\r ");
  runUntilItWaits();
  ASSERT_EQ(row(1), "Backing up MAIN, please wait...Get DISK 1 Ready");
  // The progress text takes 31 cells and the simulated archiver prints nothing, so the label
  // begins at offset 31 of the same row.
  EXPECT_EQ(colours(1).substr(31, 16), runs({{9, '2'}, {1, 'a'}, {6, '2'}}));
  const std::string prompt = "Place an EMPTY 1.44MB disk.  Press Y when ready.";
  ASSERT_EQ(row(2), prompt);
  EXPECT_EQ(colours(2).substr(0, prompt.size()), std::string(prompt.size(), 'f'));
}

TEST_F(WizardTest, DiskPromptRepeatsForOtherKeysAndTheTextsFollowTheCommandsOutput) {
  int lastMain = 0;
  shell.also = [&](const std::string& line) {
    auto say = [&](const std::string& text) {
      for (char c : text) m.dos.directConsoleOutput(static_cast<std::uint8_t>(c));
    };
    // The archiver writes its own line after the progress text.
    if (line == "PKZIP MAIN.ZIP") say(" packed\r\n");
    if (line == "MOVE MSGS.ZIP A:") say("moved");
    // A full run issues CD\KV ten times and the tenth is its last command, so " back" lands right
    // before the completion text.
    if (line == "CD\\KV" && ++lastMain == 10) say(" back");
  };
  m.keyboard.type("CD\\KV\ra\rn\r ");
  // The first three keys are refused and y is taken, which shows the prompt four times, two rows
  // each, on rows 2 to 9.
  m.keyboard.queue({pc::keys::character('n'), pc::keys::character('\r'), pc::keys::character(' '),
                    pc::keys::character('y')});
  m.keyboard.type("yy");
  EXPECT_EQ(runWizard(), 0);
  EXPECT_EQ(row(1), "Backing up MAIN, please wait... packed");
  for (int prompt = 0; prompt < 4; ++prompt) {
    EXPECT_EQ(row(2 + 2 * prompt), "Get DISK 1 Ready");
    EXPECT_EQ(row(3 + 2 * prompt), "Place an EMPTY 1.44MB disk.  Press Y when ready.");
  }
  // Two progress texts of 31 characters fill 62 cells; a third would need 93 of the 80, so it is
  // not on this row.
  EXPECT_EQ(row(10), "Backing up DATA, please wait...Backing up LOGS, please wait...");
  std::string all = m.display.screenText();
  // The completion text follows the last command's output on its row.
  EXPECT_NE(all.find("Get DISK 3 Ready\nPlace an EMPTY 1.44MB disk.  Press Y when ready.\n"
                     "moved backKelvarin is now backed up on 3 different disks"),
            std::string::npos)
      << all;
}

TEST_F(WizardTest, FailedDirectoryCommandLeavesThePreviousDirectoryAndTheRunGoesOn) {
  shell.directories.erase("C:\\KV\\LOGS");
  // The starting directory has to exist in shell.directories and differ from C:\KV, so that a
  // failed CD can be told from one that worked.
  m.dos.currentDirectory['C'] = "\\OLD";
  shell.directories.insert("C:\\OLD");
  m.keyboard.type("CD\\NOPE\ra\rn\r yyy");
  EXPECT_EQ(runWizard(), 1);
  EXPECT_EQ(shell.ran[1].line, "PKZIP MAIN.ZIP");
  EXPECT_EQ(shell.ran[1].directory, "C:\\OLD");
  // C:\OLD holds none of the subdirectories: their CDs fail, and no archive of
  // theirs is packed or moved from C:\OLD in their name.
  ASSERT_EQ(shell.ran.size(), 21u);
  // A full run has 31 commands; five subdirectories lose their PKZIP and MOVE, which leaves 21.
  // MAIN is still packed and moved, from C:\OLD.
  for (const RanCommand& r : shell.ran) {
    if (r.line.rfind("PKZIP ", 0) == 0 || r.line.rfind("MOVE ", 0) == 0) {
      EXPECT_EQ(r.line.substr(r.line.find(' ') + 1, 4), "MAIN") << r.line;
    }
  }
  EXPECT_EQ(m.display.screenText().find("Kelvarin is now backed up"), std::string::npos);
}

// Every failed line once, in the order lines first failed, with its first return;
// the run itself goes on to its end.
TEST_F(WizardTest, FailedCommandsAreListedInsteadOfTheCompletionText) {
  shell.directories.erase("C:\\KV\\LOGS");
  shell.failing["DEL *.*"] = {2, 0};
  // The first number is the exit status and the second the signal, so {0, 9} has to be reported as
  // a failure although the status is 0.
  shell.failing["PKZIP MSGS.ZIP"] = {0, 9};
  shell.failing["MOVE MSGS.ZIP A:"] = {1, 0};
  int deletes = 0;
  shell.also = [&](const std::string& line) {
    // The third DEL returns 5 where the first returned 2; the list has to keep the 2.
    if (line == "DEL *.*" && ++deletes == 3) m.dos.returned = {5, 0};  // not listed again
  };
  m.keyboard.type("CD\\KV\ra\ry\rY\rY\rY\r yyy");
  EXPECT_EQ(runWizard(), 1);
  // Every step still ran but LOGS's pack and move, which would have packed C:\KV
  // as LOGS.ZIP and moved that.
  ASSERT_EQ(shell.ran.size(), 38u);
  // The 38 commands are the 31 of a full run plus nine of the clearing pass, less the PKZIP and
  // MOVE of LOGS.
  for (const RanCommand& r : shell.ran) EXPECT_EQ(r.line.find("LOGS.ZIP"), std::string::npos);
  const std::vector<std::string> expected = {
      "Kelvarin is NOT fully backed up. These commands failed:",
      "  DEL *.* (exit status 2)",
      "  CD LOGS (exit status 1)",
      "  PKZIP LOGS.ZIP (not run: CD LOGS failed)",
      "  MOVE LOGS.ZIP A: (not run: CD LOGS failed)",
      "  PKZIP MSGS.ZIP (killed by signal 9)",
      "  MOVE MSGS.ZIP A: (exit status 1)",
  };
  // If the heading is not found the loop stops at row 24, and the assertion below fails with the
  // whole screen in its message.
  int first = 1;
  while (first < 24 && row(first) != expected[0]) ++first;
  ASSERT_LT(first, 20) << m.display.screenText();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int r = first + static_cast<int>(i);
    EXPECT_EQ(row(r), expected[i]);
    EXPECT_EQ(colours(r).substr(0, expected[i].size()), std::string(expected[i].size(), 'c'));
  }
  EXPECT_EQ(row(first + 7), "");
}

}  // namespace
}  // namespace backup::test
