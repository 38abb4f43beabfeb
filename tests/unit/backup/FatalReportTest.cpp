#include <regex>

#include "SimInterpreter.h"
#include "WizardTestSupport.h"
#include "backup/Location.h"
#include "backup/Run.h"

namespace backup::test {
namespace {

using pc::keys::Named;

struct ReportCase {
  FailureCode code;
  const char* text;
};

// A full report line: the text, the module and a fixed address.
std::string fullReport(const std::string& text) {
  // Ends just before the address, so callers either append a pattern for it or compare the result
  // as a prefix with rfind(..., 0). The first test uses it as a regex, so a text passed there must
  // hold no character that a regex treats specially.
  return text + " in module KVBACK10 at address ";
}

TEST_F(ConsoleTest, EveryFailureNumberGivesItsReportLine) {
  const ReportCase ordinary[] = {
      {5, "Illegal function call"},   {7, "Out of memory"},       {24, "Device timeout"},
      {25, "Device fault"},           {27, "Out of paper"},       {57, "Device I/O error"},
      {62, "Input past end of file"}, {68, "Device unavailable"}, {70, "Permission denied"},
      {71, "Disk not ready"},         {72, "Disk-media error"},
  };
  for (const ReportCase& rc : ordinary) {
    pc::sim::SimMachine machine;
    machine.keyboard.type("k");
    runWithConsole(machine, [&](FatalReport& f, Console&) { f.raiseFailure(rc.code); });
    std::string line = machine.display.trimmedRow(2);
    EXPECT_TRUE(std::regex_match(line, std::regex(fullReport(rc.text) + "[0-9A-F]{4}:[0-9A-F]{4}")))
        << line;
    EXPECT_EQ(machine.display.trimmedRow(4), "Hit any key to return to system");
  }
  const ReportCase system[] = {{0x9800, "Requires DOS 2.10 or later"},
                               {0x9803, "DOS memory-arena error"},
                               {0x9804, "Far heap corrupt"}};
  for (const ReportCase& rc : system) {
    pc::sim::SimMachine machine;
    int code = runWithConsole(machine, [&](FatalReport& f, Console&) { f.raiseFailure(rc.code); });
    EXPECT_EQ(code, failureReportStatus);
    EXPECT_EQ(machine.display.screenText(), std::string("\n") + rc.text);  // no prompt
    EXPECT_EQ(machine.keyboard.scriptLeft(), 0u);
  }
}

TEST(Location, IsFixedPerCallSiteAndDiffersBetweenSites) {
  // The site is taken inside the lambda body, so both calls report that one place, while c is
  // taken on a line of its own and must differ.
  auto here = [] { return locationOf(Site::current()); };
  Location a = here();
  Location b = here();
  Location c = locationOf(Site::current());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a.segment, c.segment);  // same source file
  // The column is left out, where compilers disagree.
  Location first = locationOf(Site::current()), second = locationOf(Site::current());
  // Holds only while both declarations share one source line; splitting them would give two
  // different locations.
  EXPECT_EQ(first, second);
}

// The report starts with one line end in both cases. After "working" in row 1 it lands in row 2;
// after printLine has already moved to the empty row 2, that row stays blank and the report goes
// to row 3.
TEST_F(ConsoleTest, ReportRowsFromMidRowAndFromAnEmptyRow) {
  m.keyboard.type("k");
  run([&](Console& c) {
    c.clearScreen();
    c.printText("working");
    fatal->raiseFailure(failure::illegalFunctionCall);
  });
  EXPECT_EQ(row(1), "working");
  EXPECT_EQ(row(2).rfind(fullReport("Illegal function call"), 0), 0u);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Hit any key to return to system");
  EXPECT_EQ(m.display.cursor(), (pc::Position{5, 1}));

  pc::sim::SimMachine second;
  second.keyboard.type("k");
  runWithConsole(second, [&](FatalReport& f, Console& c) {
    c.clearScreen();
    c.printLine("line");
    f.raiseFailure(failure::outOfMemory);
  });
  EXPECT_EQ(second.display.trimmedRow(2), "");
  EXPECT_EQ(second.display.trimmedRow(3).rfind(fullReport("Out of memory"), 0), 0u);
}

TEST_F(ConsoleTest, NoPromptWhenEitherStandardHandleIsRedirected) {
  for (int which = 0; which < 2; ++which) {
    pc::sim::SimMachine machine;
    if (which == 0) machine.dos.standardInput = "";
    if (which == 1) machine.dos.standardOutputRedirected = true;
    int code = runWithConsole(
        machine, [&](FatalReport& f, Console&) { f.raiseFailure(failure::illegalFunctionCall); });
    EXPECT_EQ(code, failureReportStatus);
    std::string out = which == 1 ? machine.dos.standardOutput : machine.display.screenText();
    EXPECT_EQ(out.find("Hit any key"), std::string::npos) << which;
    EXPECT_NE(out.find("Illegal function call in module KVBACK10"), std::string::npos) << which;
    if (which == 1) {
      EXPECT_EQ(out.substr(0, 2), "\r\n");
      EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    }
  }
}

// press puts a key in the buffer at once, while queue and type script keys for later reads. The
// prompt flushes a and b, the hook takes the armed F1, and z ends the wait. Had a or b answered,
// F1 and z would still be in the script.
TEST_F(ConsoleTest, KeysTypedBeforeThePromptAndArmedF1DoNotEndTheWait) {
  m.keyboard.queue(pc::keys::function(1));
  m.keyboard.type("z");
  run([&](Console& c) {
    c.keyHook().keyArmed = true;
    c.clearScreen();
    m.keyboard.press(pc::keys::character('a'));  // already waiting: discarded
    m.keyboard.press(pc::keys::character('b'));
    fatal->raiseFailure(failure::illegalFunctionCall);
  });
  // The wait read past the F1, which the hook took, to the z.
  EXPECT_EQ(m.keyboard.scriptLeft(), 0u);
  EXPECT_TRUE(console->keyHook().keyHit.load());
  EXPECT_GE(m.log.find("keyboard.flush"), 0);
}

TEST(Ending, EverythingTakenOverIsHandedBackInOrderAfterEveryKindOfEnd) {
  enum class Kind { Normal, Failure, SystemFailure, Break };
  for (Kind kind : {Kind::Normal, Kind::Failure, Kind::SystemFailure, Kind::Break}) {
    pc::sim::SimMachine m;
    m.dos.setBreakChecking(true);  // the sysop's setting
    m.display.setCursorShape(pc::CursorShape::Block);
    if (kind == Kind::Break) m.keyboard.queue(pc::keys::character(3));
    m.keyboard.type("k");  // answers the prompt
    int code = runWithConsole(m, [&](FatalReport& f, Console& c) {
      c.clearScreen();
      EXPECT_FALSE(m.dos.breakChecking());
      m.log.clear();
      if (kind == Kind::Normal) f.endProgram();
      if (kind == Kind::Failure) f.raiseFailure(failure::illegalFunctionCall);
      if (kind == Kind::SystemFailure) f.raiseFailure(failure::farHeapCorrupt);
      c.askLine("");
    });
    // A failure report is no success; the normal end and a break are the sysop's.
    const bool failed = kind == Kind::Failure || kind == Kind::SystemFailure;
    const int status = failed ? failureReportStatus : 0;
    EXPECT_EQ(code, status);
    const std::vector<std::string>& log = m.log.entries();
    int shape = m.log.find("display.cursor block");
    int hook = m.log.find("keyboard.handler system");
    int brk = m.log.find("dos.breakcheck on");
    int critical = m.log.find("dos.critical system");
    int exit = m.log.find("dos.terminate " + std::to_string(status));
    bool prompted = kind == Kind::Failure || kind == Kind::Break;
    EXPECT_EQ(m.keyboard.scriptLeft(), prompted ? 0u : 1u);
    if (prompted) {
      EXPECT_GT(shape, m.log.find("keyboard.flush"));
    }
    EXPECT_GE(shape, 0);
    EXPECT_LT(shape, hook);
    EXPECT_LT(hook, brk);
    EXPECT_LT(brk, critical);
    EXPECT_LT(critical, exit);
    EXPECT_EQ(exit, static_cast<int>(log.size()) - 1);
    EXPECT_EQ(m.display.cursorShape(), pc::CursorShape::Block);
    EXPECT_EQ(m.keyboard.installed(), &m.keyboard.systemHandler());
    EXPECT_TRUE(m.dos.breakChecking());
  }
}

TEST(Ending, AnExceptionThroughTheWizardStillHandsEverythingBackInOrder) {
  pc::sim::SimMachine m;
  m.dos.setBreakChecking(true);
  m.display.setCursorShape(pc::CursorShape::Block);
  EXPECT_THROW(m.run(backup::run), pc::sim::Blocked);  // no key for the first question
  EXPECT_EQ(m.keyboard.installed(), &m.keyboard.systemHandler());
  EXPECT_TRUE(m.dos.breakChecking());
  EXPECT_EQ(m.display.cursorShape(), pc::CursorShape::Block);
  int hook = m.log.find("keyboard.handler system");
  EXPECT_GE(hook, 0);
  // The search starts at the keyboard entry, so an earlier entry with the same text cannot stand
  // in for the one written by the hand-back.
  EXPECT_LT(hook, m.log.find("dos.breakcheck on", hook));
  EXPECT_LT(m.log.find("dos.breakcheck on", hook), m.log.find("dos.critical system"));
}

struct VersionCase {
  int major;
  int minor;
  const char* screen;  // nullptr: the wizard starts
  int status;          // when it does not
};

TEST(StartUp, Versions) {
  const VersionCase cases[] = {
      {1, 10, "", 0},  // simply stops: version 1 knows no exit status
      {2, 0, "\nRequires DOS 2.10 or later", failureReportStatus},
      {2, 9, "\nRequires DOS 2.10 or later", failureReportStatus},
      {2, 10, nullptr, 0},
      {3, 30, nullptr, 0},
  };
  for (const VersionCase& vc : cases) {
    pc::sim::SimMachine m;
    m.dos.version_ = {vc.major, vc.minor};
    if (vc.screen != nullptr) {
      EXPECT_EQ(m.run(backup::run), vc.status);
      EXPECT_EQ(m.display.screenText(), vc.screen) << vc.major << "." << vc.minor;
      EXPECT_EQ(m.log.find("dos.critical program"), -1);
      EXPECT_EQ(m.log.find("keyboard.handler program"), -1);
    } else {
      EXPECT_THROW(m.run(backup::run), pc::sim::Blocked);
      EXPECT_EQ(m.display.trimmedRow(10), "Enter your MAIN Kelvarin directory. (Ex. CD\\KV)");
      EXPECT_LT(m.log.find("dos.critical program"), m.log.find("keyboard.handler program"));
    }
  }
}

struct CriticalCase {
  const char* name;
  pc::CriticalError error;
  std::uint16_t extendedError;
  int major;
  const char* text;
};

TEST(CriticalErrors, BecomeFailuresOfTheStepInProgress) {
  using CE = pc::CriticalError;
  const CriticalCase cases[] = {
      {"sharing violation", CE{2, true, 0, 0}, 0x20, 3, "Permission denied"},
      {"lock violation", CE{7, true, 0, 0}, 0x21, 5, "Permission denied"},
      {"sharing code ignored before 3", CE{2, true, 0, 0}, 0x20, 2, "Disk not ready"},
      {"write-protected", CE{0, true, 0, 0}, 0, 5, "Permission denied"},
      {"no such unit", CE{1, true, 0, 0}, 0, 5, "Device unavailable"},
      {"out of paper", CE{9, false, 0x8000, 0}, 0, 5, "Out of paper"},
      {"write fault", CE{0x0A, false, 0x8000, 0}, 0, 5, "Device fault"},
      {"disk not ready", CE{2, true, 0, 0}, 0, 5, "Disk not ready"},
      {"device not ready", CE{2, false, 0x8000, 0}, 0, 5, "Device timeout"},
      {"block device not ready", CE{2, false, 0x0080, 0}, 0, 5, "Disk not ready"},
      {"unknown medium", CE{7, true, 0, 0}, 0, 5, "Disk-media error"},
      {"unknown medium on a device", CE{7, false, 0x8000, 0}, 0, 5, "Device I/O error"},
      {"seek error", CE{6, true, 0, 0}, 0, 5, "Device I/O error"},
  };
  for (const CriticalCase& cc : cases) {
    pc::sim::SimMachine m;
    SimInterpreter shell(m);
    m.dos.version_ = {cc.major, cc.major == 2 ? 10 : 0};
    m.dos.extendedError_ = cc.extendedError;
    m.dos.execCritical = cc.error;
    if (cc.error.code == 0) m.dos.criticalOnReset = CE{2, true, 0, 0};
    m.keyboard.type("CD\\KV\ra\rn\r");
    m.keyboard.queue(pc::keys::function(1));  // the hook is out: F1 answers the prompt
    EXPECT_EQ(m.run(backup::run), failureReportStatus) << cc.name;
    std::string all = m.display.screenText();
    EXPECT_NE(all.find(fullReport(cc.text)), std::string::npos) << cc.name << "\n" << all;
    EXPECT_NE(all.find("Hit any key to return to system"), std::string::npos) << cc.name;
    EXPECT_TRUE(shell.ran.empty()) << cc.name;
    if (cc.error.code == 0) {
      EXPECT_EQ(m.dos.diskResets, 1);
      // The error that the reset raised was ignored, not reported.
      EXPECT_EQ(m.dos.criticalAnswers.back(), pc::CriticalAction::Ignore);
    }
  }
}

TEST(CriticalErrors, AnOpenFloppyNamedByTheInterpreterPathGivesDiskNotReady) {
  pc::sim::SimMachine m;
  m.dos.environment_ = {"COMSPEC=A:\\COMMAND.COM"};
  m.dos.execCritical = pc::CriticalError{2, true, 0, 0};
  m.keyboard.type("CD\\KV\ra\rn\rk");
  EXPECT_EQ(m.run(backup::run), failureReportStatus);
  // Reported at once, without the recovery after a command: the hook stays out.
  EXPECT_EQ(m.log.find("keyboard.handler program", m.log.find("dos.exec")), -1);
  EXPECT_NE(m.display.screenText().find(fullReport("Disk not ready")), std::string::npos);
}

}  // namespace
}  // namespace backup::test
