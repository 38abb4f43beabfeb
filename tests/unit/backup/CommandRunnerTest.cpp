/*
 * Runs DOS command lines through the wizard's command runner on a simulated PC and checks the
 * memory, key handler, cursor and screen before, during and after each one. The fixture tests
 * build the runner inside a started Console, while the failure tests start a new machine for each
 * case. Either way the reserve is taken before runCommand. The callback shell.also runs while the
 * command does, so checks in it see the machine as the child program would. The results are then
 * read from the event log, the screen and the exit code.
 */
#include "SimInterpreter.h"
#include "WizardTestSupport.h"
#include "backup/CommandRunner.h"

namespace backup::test {
namespace {

// The runner is optional because it can be built only once a run has started and a Console exists;
// shell is bound to the machine that ConsoleTest owns.
class CommandRunnerTest : public ConsoleTest {
 protected:
  // Runs body with a started Console and a command runner holding its reserve.
  int runWith(const std::function<void(Console&, CommandRunner&)>& body) {
    return run([&](Console& c) {
      runner.emplace(m.machine, c, *fatal, started->takeover);
      runner->takeReserve();
      body(c, *runner);
    });
  }
  std::optional<CommandRunner> runner;
  SimInterpreter shell{m};
};

// The first byte counts the characters up to the closing carriage return, which is not counted:
// "/C A:" gives 5. An empty line gets no "/C " at all and a count of 0. With 124 characters the
// count is 3 + 124 = 127.
TEST(CommandTail, Layout) {
  // The explicit length 2 is needed because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_EQ(CommandRunner::commandTail(""), std::string("\0\r", 2));
  EXPECT_EQ(CommandRunner::commandTail("A:"), "\x05/C A:\r");
  std::string line(124, 'x');
  pc::Bytes tail = CommandRunner::commandTail(line);
  EXPECT_EQ(static_cast<unsigned char>(tail[0]), 127);
  EXPECT_EQ(tail.substr(1), "/C " + line + "\r");
}

// The first entry whose name matches exactly wins, with case and leading blanks counting. Its
// value is taken as it stands, trailing blank included. The default path is used only when no
// entry matches.
TEST(InterpreterPath, ComspecLookup) {
  using Env = std::vector<pc::Bytes>;
  EXPECT_EQ(CommandRunner::interpreterPath({"PATH=C:\\", "COMSPEC=D:\\X.COM", "COMSPEC=E:\\Y"}),
            "D:\\X.COM");
  EXPECT_EQ(CommandRunner::interpreterPath(Env{"comspec=D:\\X.COM"}), "\\COMMAND.COM");
  EXPECT_EQ(CommandRunner::interpreterPath(Env{" COMSPEC=D:\\X.COM"}), "\\COMMAND.COM");
  // An entry that is present but empty gives an empty path, not the default; the "empty COMSPEC"
  // row below ends in a failure for that reason.
  EXPECT_EQ(CommandRunner::interpreterPath(Env{"COMSPEC="}), "");
  EXPECT_EQ(CommandRunner::interpreterPath(Env{"COMSPEC=c:\\a b\\c.com "}), "c:\\a b\\c.com ");
  EXPECT_EQ(CommandRunner::interpreterPath(Env{}), "\\COMMAND.COM");
}

TEST_F(CommandRunnerTest, LineLengthIsTestedBeforeAnythingChanges) {
  // Answers the prompt of the failure report that the second command causes.
  m.keyboard.type("k");
  int code = runWith([&](Console&, CommandRunner& r) {
    r.runCommand(std::string(124, 'a'));
    EXPECT_EQ(shell.ran.size(), 1u);
    // The accepted line has logged these same steps, so the log is emptied to leave only what the
    // 125-character line does.
    m.log.clear();
    r.runCommand(std::string(125, 'a'));
  });
  EXPECT_EQ(code, failureReportStatus);
  EXPECT_EQ(shell.ran.size(), 1u);
  EXPECT_EQ(m.log.find("dos.free"), -1);
  EXPECT_EQ(m.log.find("dos.breakcheck on"), -1);
  EXPECT_EQ(m.log.find("keyboard.handler system"), m.log.find("keyboard.handler system", 0));
  EXPECT_NE(m.display.screenText().find("Illegal function call in module KVBACK10"),
            std::string::npos);
}

// The order matters: the memory is given back before the command is loaded, and the system's key
// handler and a visible cursor are in place while it runs. Afterwards the hook and the hidden
// cursor return before the memory is taken back.
TEST_F(CommandRunnerTest, StepsAroundACommandInOrder) {
  m.dos.setBreakChecking(true);
  shell.also = [&](const std::string&) {
    EXPECT_TRUE(m.dos.breakChecking());  // the sysop's setting is lent to the child
    EXPECT_EQ(m.keyboard.installed(), &m.keyboard.systemHandler());
    EXPECT_EQ(m.display.cursorShape(), pc::CursorShape::Underline);
    EXPECT_EQ(m.display.cursor(), (pc::Position{3, 5}));
  };
  runWith([&](Console& c, CommandRunner& r) {
    c.locate(3, 5);
    // Drops the events of the start and of locate, so that entry 0 is the first step of
    // runCommand.
    m.log.clear();
    r.runCommand("CD\\KV");
    EXPECT_FALSE(m.dos.breakChecking());
    EXPECT_EQ(m.keyboard.installed(), &c.keyHook());
  });
  const std::vector<std::string> expected = {"dos.free",
                                             "dos.resize 1000",
                                             "dos.breakcheck on",
                                             "keyboard.handler system",
                                             "display.cursor underline",
                                             "dos.exec",
                                             "keyboard.handler program",
                                             "display.cursor hidden",
                                             "dos.breakcheck off"};
  std::vector<std::string> got(m.log.entries().begin(), m.log.entries().begin() + 9);
  EXPECT_EQ(got, expected);
  // Only the start of this entry is compared, since the size to grow back to is not what is
  // tested. The new reserve must come after the growth, as entry 10.
  EXPECT_EQ(m.log.entries()[9].rfind("dos.resize ", 0), 0u);
  EXPECT_EQ(m.log.entries()[10], "dos.allocate 10");
  ASSERT_EQ(m.dos.commands.size(), 1u);
  EXPECT_EQ(m.dos.commands[0].program, "C:\\COMMAND.COM");
  EXPECT_EQ(m.dos.commands[0].tail, "\x08/C CD\\KV\r");
}

// The latch and the type-ahead are separate: the first F1 is caught by the armed hook and sets
// keyHit, the second arrives while the hook is out and is buffered. Both must still be there
// afterwards.
TEST_F(CommandRunnerTest, AF1LatchedBeforeTheCommandSurvivesIt) {
  runWith([&](Console& c, CommandRunner& r) {
    c.keyHook().keyArmed = true;
    m.keyboard.press(pc::keys::function(1));
    shell.also = [&](const std::string&) { m.keyboard.press(pc::keys::function(1)); };
    r.runCommand("PKZIP MAIN.ZIP");
    EXPECT_TRUE(c.keyHook().keyHit.load());
    // The F1 pressed during the command went to the type-ahead as an ordinary key.
    EXPECT_EQ(c.pollKey(), std::string("\0\x3B", 2));
  });
}

// The second command starts on row 23, and its two line ends lead to row 25, outside the scrolling
// window. Rows 1 to 24 then move up by one: "Backing up ok!" goes from row 5 to 4, "row 23" to row
// 22, and the output goes on at row 24, column 1.
TEST_F(CommandRunnerTest, OutputContinuesWhereTheChildLeftTheCursor) {
  runWith([&](Console& c, CommandRunner& r) {
    c.clearScreen();
    c.locate(25, 1);
    c.printText("status");
    c.locate(5, 1);
    c.printText("Backing up");
    shell.also = [&](const std::string& line) {
      for (char ch : line == "mid" ? std::string(" ok") : std::string("\r\n\r\nbottom line"))
        m.dos.directConsoleOutput(static_cast<std::uint8_t>(ch));
      // Column 12 is the cell after the 11 characters of "bottom line".
      if (line != "mid") m.display.moveCursor({25, 12});
    };
    r.runCommand("mid");
    c.printText("!");
    c.locate(23, 1);
    c.printText("row 23");
    r.runCommand("low");
    EXPECT_EQ(c.position(), (pc::Position{24, 1}));
    c.printText("next");
  });
  // The window scrolled by one row after the child left the cursor on row 25.
  EXPECT_EQ(row(4), "Backing up ok!");
  EXPECT_EQ(row(22), "row 23");
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(row(24), "next");
  EXPECT_EQ(row(25), "bottom line");  // the child's bottom row stays
}

// The mode change empties the screen, so "before" is gone and the child's text stands on row 1.
// The failure at the end must add its report below "after" and return to mode 3 without wiping
// either.
TEST_F(CommandRunnerTest, TheEndGivesTheStartModeBackWithoutClearingTheScreen) {
  m.keyboard.type("k");
  shell.also = [&](const std::string&) {
    m.display.setMode(7);  // the command switched to the monochrome mode, which clears
    for (char ch : std::string("child\r\n"))
      m.dos.directConsoleOutput(static_cast<std::uint8_t>(ch));
  };
  runWith([&](Console& c, CommandRunner& r) {
    c.clearScreen();
    c.printLine("before");
    r.runCommand("MODE MONO");
    c.printText("after");
    fatal->raiseFailure(failure::illegalFunctionCall);
  });
  EXPECT_EQ(m.display.mode(), 3);
  // find gives the entry's index or -1, so 0 or more means that the mode was set with the contents
  // kept.
  EXPECT_GE(m.log.find("display.mode 3 keep"), 0);
  EXPECT_EQ(row(1), "child");
  EXPECT_EQ(row(2), "after");
  EXPECT_EQ(row(3).rfind("Illegal function call in module KVBACK10", 0), 0u);
  EXPECT_EQ(row(5), "Hit any key to return to system");
  EXPECT_EQ(m.display.cursor(), (pc::Position{6, 1}));  // where the output ended
}

// A command that leaves a block of its own behind the wizard's (a resident program):
// the wizard cannot grow back to its full size and takes what the system can give.
TEST_F(CommandRunnerTest, MemoryTakenBackAsFarAsTheSystemCanGiveIt) {
  shell.also = [&](const std::string& line) {
    if (line == "RESIDENT") m.dos.allocate(0x200);
  };
  std::uint16_t before = 0;
  std::uint16_t after = 0;
  int code = runWith([&](Console&, CommandRunner& r) {
    before = m.dos.blockSize(m.dos.programSegment());
    r.runCommand("RESIDENT");
    after = m.dos.blockSize(m.dos.programSegment());
    r.runCommand("CD\\KV");  // the run goes on
  });
  EXPECT_EQ(code, returned);
  EXPECT_EQ(shell.lines(), (std::vector<std::string>{"RESIDENT", "CD\\KV"}));
  // The block was cut to this size for the command, and the resident block sits directly behind
  // it, so there is nothing to grow into.
  EXPECT_EQ(after, 0x1000);  // up to the resident block
  EXPECT_LT(after, before);

  // When even the largest amount is refused: failure 7.
  pc::sim::SimMachine refused;
  SimInterpreter refusedShell(refused);
  refusedShell.also = [&](const std::string&) { refused.dos.allocate(0x200); };
  // One value is used up per resize call, 0 meaning no forced error. The list is set before the
  // start, so it has one more leading 0 than the table's {0, 8, 8}; the growth to full size fails
  // by itself because of the resident block.
  refused.dos.resizeFaults = {0, 0, 0, pc::dosError::notEnoughMemory};
  refused.keyboard.type("k");
  code = runStarted(refused, [&](StartedConsole& s) {
    CommandRunner r(refused.machine, s.console, s.fatal, s.takeover);
    r.takeReserve();
    r.runCommand("RESIDENT");
    ADD_FAILURE() << "runCommand returned";
  });
  EXPECT_EQ(code, failureReportStatus);
  EXPECT_NE(refused.display.screenText().find("Out of memory in module KVBACK10"),
            std::string::npos)
      << refused.display.screenText();
}

// setUp prepares the fault, text must appear in the report, and prompt tells whether the report
// waits for a key.
struct ExecFailureCase {
  const char* name;
  std::function<void(pc::sim::SimMachine&)> setUp;
  const char* text;
  bool prompt;
};

TEST(CommandRunnerFailures, EachRow) {
  const ExecFailureCase cases[] = {
      {"no memory to start", [](auto& m) { m.dos.execError = 8; }, "Out of memory", true},
      {"missing interpreter", [](auto& m) { m.dos.execError = 2; }, "Illegal function call", true},
      {"not loadable", [](auto& m) { m.dos.execError = 11; }, "Illegal function call", true},
      {"empty COMSPEC", [](auto& m) { m.dos.environment_ = {"COMSPEC="}; }, "Illegal function call",
       true},
      {"lower-case comspec: the default on drive A",
       [](auto& m) {
         // The name does not match in lower case, so the default path applies. It has no drive
         // letter, so the current drive, A, decides where the interpreter is looked for.
         m.dos.environment_ = {"comspec=C:\\COMMAND.COM"};
         m.dos.currentDrive = 'A';
       },
       "Illegal function call", true},
      {"arena damaged while giving back", [](auto& m) { m.dos.freeFaults = {7}; },
       "DOS memory-arena error", false},
      {"refused while giving back", [](auto& m) { m.dos.resizeFaults = {9}; }, "Far heap corrupt",
       false},
      {"memory not given back",
       [](auto& m) {
         // The shrinking succeeds, then both the growth to full size and the retry with the
         // largest amount are refused.
         m.dos.resizeFaults = {0, 8, 8};
       },
       "Out of memory", true},
      {"no reserve block afterwards", [](auto& m) { m.dos.allocateFaults = {8}; }, "Out of memory",
       true},
      {"arena damaged afterwards",
       [](auto& m) {
         m.dos.resizeFaults = {0, 7};
       },
       "DOS memory-arena error", false},
  };
  for (const ExecFailureCase& fc : cases) {
    pc::sim::SimMachine m;
    SimInterpreter shell(m);
    m.keyboard.type("k");
    int code = runStarted(m, [&](StartedConsole& s) {
      CommandRunner r(m.machine, s.console, s.fatal, s.takeover);
      r.takeReserve();
      // Set up only after the reserve is taken, so that the first fault in a list meets the first
      // matching call inside runCommand.
      fc.setUp(m);
      r.runCommand("DEL *.*");
      ADD_FAILURE() << fc.name << ": runCommand returned";
    });
    EXPECT_EQ(code, failureReportStatus) << fc.name;
    std::string all = m.display.screenText();
    EXPECT_NE(all.find(fc.text), std::string::npos) << fc.name << "\n" << all;
    EXPECT_EQ(all.find("Hit any key") != std::string::npos, fc.prompt) << fc.name;
    // Holds for failures on either side of the command: the end of the program must not leave its
    // own key handler installed.
    EXPECT_EQ(m.keyboard.installed(), &m.keyboard.systemHandler()) << fc.name;
  }
}

}  // namespace
}  // namespace backup::test
