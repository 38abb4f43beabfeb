/*
 * Starts small shell scripts as DOS programs through ChildStart and checks what the caller gets
 * back. The fixture maps drives A: and C: to folders of a temporary tree; a script writes what it
 * saw to the file named by KV_TEST_OUT, and the test reads that file once exec has returned.
 * RecordingTerminal notes each start, and RecordingCritical notes each disk error with the number
 * of starts before it, so the order of the two can be checked. The value exec returns is a DOS
 * error, 0 for none; how the child itself ended goes into ChildReturn. Argument joining and the
 * load check are tested on their own at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "dosexec/Arguments.h"
#include "dosexec/ChildStart.h"
#include "dosexec/Exec.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "tests/support/TempTree.h"

namespace dosexec {
namespace {

namespace fs = std::filesystem;
constexpr fs::perms executable = fs::perms::owner_all;

// The child is really started here, so an empty events list after exec means the program was
// refused before the terminal was lent.
class RecordingTerminal : public ChildTerminal {
 public:
  ChildRun run(const ChildCommand& command) override {
    // Records the last part of the host path, in the host's spelling: "C:\bin\REPORT" found as
    // c/BIN/report becomes "run report".
    events.push_back("run " + command.hostPath.substr(command.hostPath.rfind('/') + 1));
    return spawnChild(command.hostPath, command.arguments, command.hostDirectory);
  }
  std::vector<std::string> events;
};

class RecordingCritical : public pc::CriticalErrorHandler {
 public:
  pc::CriticalAction onCriticalError(const pc::CriticalError& error) override {
    errors.push_back(error);
    // Zero here means that the handler was asked before any child had the terminal. It is also
    // zero when no terminal is set, so the fixture has to set one for the number to mean anything.
    terminalEventsAtCall = terminal != nullptr ? terminal->events.size() : 0;
    // The answer is copied before onCall runs, because onCall may set the answer for the next
    // call. In the retry test this call still returns Retry although onCall has just stored Fail.
    const pc::CriticalAction given = answer;
    if (onCall) onCall();
    return given;
  }
  std::vector<pc::CriticalError> errors;
  pc::CriticalAction answer = pc::CriticalAction::Fail;
  std::function<void()> onCall;
  RecordingTerminal* terminal = nullptr;
  std::size_t terminalEventsAtCall = 0;
};

// Builds a command tail as DOS lays it out: a length byte, the text and a carriage return the
// length does not count. "/C X" becomes the byte 4, the four characters and CR, six bytes in all.
// The length has one byte, so a text has to stay below 256 characters.
pc::Bytes tail(const pc::Bytes& text) {
  return pc::Bytes(1, static_cast<char>(text.size())) + text + '\r';
}

class ExecTest : public ::testing::Test {
 protected:
  ExecTest()
      : map("KVDOS_DRIVES", "A=" + tree.directory("a") + ";C=" + tree.directory("c")),
        noState("KVDOS_STATE", std::nullopt),
        out("KV_TEST_OUT", tree.path("out")),
        here(tree.path("c")) {
    tree.directory("c/KV/DATA");
    // The script reports its argument count, each argument on a line of its own, its working
    // directory and the state file it was given. The lines come in this order, which the tests
    // compare literally.
    tree.file("c/BIN/report",
              "#!/bin/sh\n{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done;"
              " echo \"pwd=$(pwd)\"; echo \"state=$KVDOS_STATE\"; } > \"$KV_TEST_OUT\"\n",
              executable);
    // Made in the body and not in the initializer list, so that the drive map is in the
    // environment and the folders exist by then.
    session = std::make_unique<dosfs::DriveSession>();
    start = std::make_unique<ChildStart>(*session);
    // The floppy drive's disk is taken out once the session has started.
    fs::remove(tree.path("a"));
    critical.terminal = &terminal;
  }

  std::string output() const { return kvtest::readFile(tree.path("out")); }
  std::uint16_t execChild(const pc::Bytes& program, const pc::Bytes& commandTail,
                          ChildTerminal& childTerminal, pc::CriticalErrorHandler* handler,
                          pc::ChildReturn* returned = nullptr) {
    return start->exec(program, commandTail, childTerminal, handler, returned);
  }

  // Declared first because the members below take their paths from it; it is also destroyed last,
  // after the variables and the directory that refer to it.
  kvtest::TempTree tree;
  kvtest::ScopedVariable map;
  kvtest::ScopedVariable noState;
  kvtest::ScopedVariable out;
  kvtest::ScopedDirectory here;
  std::unique_ptr<dosfs::DriveSession> session;
  std::unique_ptr<ChildStart> start;
  RecordingTerminal terminal;
  RecordingCritical critical;
};

TEST_F(ExecTest, RunsTheTailAsOneArgumentInTheDosCurrentDirectory) {
  session->setDirectory('C', {"KV", "DATA"});
  // The blank in the tail does not split it: the script sees argc=1. The program is found although
  // "bin" and "REPORT" differ in case from the folder and file on the host.
  EXPECT_EQ(execChild("C:\\bin\\REPORT", tail("/C CD\\KV"), terminal, &critical), 0);
  EXPECT_EQ(output(), "argc=1\narg=/C CD\\KV\npwd=" + tree.path("c/KV/DATA") +
                          "\nstate=" + session->stateFile() + "\n");
  EXPECT_EQ(terminal.events, (std::vector<std::string>{"run report"}));
  EXPECT_TRUE(critical.errors.empty());
}

TEST_F(ExecTest, EmptyTailGivesNoArgument) {
  // A path without a drive letter, written with forward slashes, is found from the root of the
  // current drive. The tail is a zero length byte and CR, which must give no argument rather than
  // one empty argument.
  EXPECT_EQ(execChild("/BIN/report", tail(""), terminal, &critical), 0);
  EXPECT_EQ(output().substr(0, 7), "argc=0\n");
}

TEST_F(ExecTest, RefusesWhatCannotBeLoadedWithoutLendingTheTerminal) {
  // Each file fails for one reason: data.txt may be executed but is no program, plain is a script
  // without execute permission, and orphan names an interpreter that does not exist.
  tree.file("c/BIN/data.txt", "hello\n", executable);
  tree.file("c/BIN/plain", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  tree.file("c/BIN/orphan", "#!/no/such/interpreter\n", executable);
  // An ELF header for a machine other than this one.
  std::string foreign = kvtest::readFile("/proc/self/exe").substr(0, 64);
  // Bytes 18 and 19 of an ELF header hold the machine number. The exclusive-or with a non-zero
  // value changes it whatever this machine is; x86-64's 0x3E, for one, becomes 0x41.
  foreign[18] = static_cast<char>(foreign[18] ^ 0x7F);
  tree.file("c/BIN/foreign", foreign, executable);
  // A missing name in an existing folder is "file not found", while a missing folder or an
  // unmapped drive is "path not found". A missing script interpreter counts as a bad format, not
  // as a missing file.
  const struct {
    const char* program;
    std::uint16_t error;
  } cases[] = {
      {"", pc::dosError::fileNotFound},
      {"C:\\BIN\\NOPE", pc::dosError::fileNotFound},
      {"C:\\NODIR\\X", pc::dosError::pathNotFound},
      {"Q:\\X", pc::dosError::pathNotFound},
      {"C:\\BIN", pc::dosError::accessDenied},
      {"C:\\BIN\\PLAIN", pc::dosError::accessDenied},
      {"C:\\BIN\\DATA.TXT", pc::dosError::badFormat},
      {"C:\\BIN\\ORPHAN", pc::dosError::badFormat},
      {"C:\\BIN\\FOREIGN", pc::dosError::badFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(execChild(c.program, tail("/C X"), terminal, &critical), c.error);
  }
  EXPECT_TRUE(terminal.events.empty());
  EXPECT_TRUE(critical.errors.empty());
}

// A current directory that has gone since it was made current is no place to start
// in: the child is not started, and its command fails as a command does, with exit
// code 1 (a directory that may not be entered is the same, for an unprivileged user:
// tests/e2e/backup/AccessTest.cpp).
TEST_F(ExecTest, ACurrentDirectoryThatIsGoneFailsTheCommandWithoutStartingIt) {
  session->setDirectory('C', {"KV", "DATA"});
  fs::remove(tree.path("c/KV/DATA"));
  pc::ChildReturn returned;
  // Exec itself reports no error here; the failure is told through the child's return code alone.
  EXPECT_EQ(execChild("C:\\BIN\\REPORT", tail("/C X"), terminal, &critical, &returned), 0);
  EXPECT_EQ(returned.code, 1);
  EXPECT_EQ(returned.signal, 0);
  EXPECT_TRUE(terminal.events.empty());
  EXPECT_TRUE(critical.errors.empty());
  EXPECT_FALSE(fs::exists(tree.path("out")));
}

// The program found last is remembered; a change of its file, or of the directory
// a relative name is found from, is noticed.
TEST_F(ExecTest, RunsWhatThePathNamesNowAfterTheFileOrDirectoryChanged) {
  auto script = [](const std::string& word) {
    return "#!/bin/sh\necho " + word + " > \"$KV_TEST_OUT\"\n";
  };
  tree.file("c/KV/TOOL", script("first"), executable);
  tree.file("c/KV/DATA/TOOL", script("data"), executable);
  session->setDirectory('C', {"KV"});
  ASSERT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), 0);
  EXPECT_EQ(output(), "first\n");
  // The same start again with nothing changed, so that the remembered program is used before the
  // file is replaced.
  ASSERT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), 0);
  EXPECT_EQ(output(), "first\n");

  // Replaced by another program, then by a file that is none.
  fs::remove(tree.path("c/KV/TOOL"));
  tree.file("c/KV/TOOL", script("second"), executable);
  ASSERT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), 0);
  EXPECT_EQ(output(), "second\n");
  // The file keeps its execute permission, so the refusal has to come from its new content: bad
  // format, not access denied.
  tree.file("c/KV/TOOL", "not a program, a bit longer\n", executable);
  EXPECT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), pc::dosError::badFormat);

  // The same name from another current directory.
  session->setDirectory('C', {"KV", "DATA"});
  ASSERT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), 0);
  EXPECT_EQ(output(), "data\n");
  // C:\KV\TOOL still exists and is no program, so a stale lookup would give bad format. "File not
  // found" shows that the name was looked up in KV\DATA.
  fs::remove(tree.path("c/KV/DATA/TOOL"));
  EXPECT_EQ(execChild("TOOL", tail("/C X"), terminal, &critical), pc::dosError::fileNotFound);
}

TEST_F(ExecTest, MissingDiskGoesToTheCriticalHandlerBeforeTheTerminalIsLent) {
  EXPECT_EQ(execChild("A:\\COMMAND.COM", tail("/C X"), terminal, &critical),
            pc::dosError::failedOnCritical);
  ASSERT_EQ(critical.errors.size(), 1u);
  EXPECT_EQ(critical.errors[0].code, 0x02);  // drive not ready
  EXPECT_TRUE(critical.errors[0].diskError);
  EXPECT_EQ(critical.errors[0].drive, 0);  // A:
  EXPECT_TRUE(terminal.events.empty());
  // Without a handler the error ends as if Fail had been answered.
  EXPECT_EQ(execChild("A:\\COMMAND.COM", tail("/C X"), terminal, nullptr),
            pc::dosError::failedOnCritical);
}

TEST_F(ExecTest, RetryAfterTheDiskIsInsertedRunsTheProgram) {
  critical.answer = pc::CriticalAction::Retry;
  // Puts the disk in while the handler is being asked: the folder appears with a program in it.
  // Setting Fail for later calls keeps a retry that still finds no disk from going round for ever.
  critical.onCall = [this] {
    tree.directory("a");
    fs::copy_file(tree.path("c/BIN/report"), tree.path("a/command.com"));
    critical.answer = pc::CriticalAction::Fail;
  };
  EXPECT_EQ(execChild("A:\\COMMAND.COM", tail("/C X"), terminal, &critical), 0);
  EXPECT_EQ(critical.errors.size(), 1u);
  EXPECT_EQ(critical.terminalEventsAtCall, 0u);
  EXPECT_EQ(output().substr(0, 7), "argc=1\n");
}

TEST_F(ExecTest, ReadsBackTheStateTheChildLeft) {
  // The script ignores its tail and writes the state file itself. C++ and then printf each halve
  // the backslashes, so the third line reads "dir C \KV", which the session must take over as its
  // directory on C:.
  tree.file("c/BIN/switch",
            "#!/bin/sh\nprintf 'kvdos-drive-session 1\\ncurrent C\\ndir C \\\\KV\\n' "
            "> \"$KVDOS_STATE\"\n",
            executable);
  EXPECT_EQ(execChild("\\BIN\\SWITCH", tail("/C CD\\KV"), terminal, &critical), 0);
  EXPECT_EQ(session->dosDirectory('C'), "C:\\KV");
}

TEST_F(ExecTest, DamagedStateAfterTheChildIsReportedOnceTheTerminalIsBack) {
  tree.file("c/BIN/damage", "#!/bin/sh\necho garbage > \"$KVDOS_STATE\"\n", executable);
  // The recorded run shows that the child had ended, and the terminal's run had returned, before
  // the exception left exec.
  EXPECT_THROW(execChild("\\BIN\\DAMAGE", tail(""), terminal, &critical), dosfs::DriveError);
  EXPECT_EQ(terminal.events, (std::vector<std::string>{"run damage"}));
}

TEST_F(ExecTest, ReturnCodeIsTheChildsExitStatusOrItsSignal) {
  tree.file("c/BIN/lost", "#!/bin/sh\nexit 127\n", executable);
  tree.file("c/BIN/fails", "#!/bin/sh\nexit 3\n", executable);
  tree.file("c/BIN/killed", "#!/bin/sh\nkill -TERM $$\nexit 0\n", executable);
  // Starts from values that no child here returns, so that an untouched result can be told from a
  // written one.
  pc::ChildReturn returned{9, 9};
  // An exit status of 127 is taken as a start that failed, even when the script itself chose it.
  EXPECT_EQ(execChild("\\BIN\\LOST", tail(""), terminal, &critical, &returned),
            pc::dosError::accessDenied);
  EXPECT_EQ(returned.code, 9);  // a failed start leaves the last return alone
  EXPECT_EQ(execChild("\\BIN\\FAILS", tail(""), terminal, &critical, &returned), 0);
  EXPECT_EQ(returned.code, 3);
  EXPECT_EQ(returned.signal, 0);
  // A child ended by a signal has code 0, so the code alone looks like success; the signal field
  // and failed() tell the difference.
  EXPECT_EQ(execChild("\\BIN\\KILLED", tail(""), terminal, &critical, &returned), 0);
  EXPECT_EQ(returned.code, 0);
  EXPECT_EQ(returned.signal, SIGTERM);
  EXPECT_TRUE(returned.failed());
}

TEST_F(ExecTest, InterruptsDuringTheChildSpareTheParentButNotTheChild) {
  // $PPID is this test process, so it has to outlive both signals while the child runs. The script
  // then goes on to write its word.
  tree.file("c/BIN/interrupt",
            "#!/bin/sh\nkill -INT $PPID; kill -QUIT $PPID; echo survived > \"$KV_TEST_OUT\"\n",
            executable);
  EXPECT_EQ(execChild("\\BIN\\INTERRUPT", tail(""), terminal, &critical), 0);
  EXPECT_EQ(output(), "survived\n");

  // The child starts with SIGINT at its default, even when this process ignores it.
  tree.file("c/BIN/self", "#!/bin/sh\nkill -INT $$\nexit 0\n", executable);
  struct sigaction ignore {
  }, old{};
  // An ignored signal stays ignored across a program start unless it is reset. Without the reset
  // the script would survive its own SIGINT and end with 0.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &old);
  const ChildRun run = spawnChild(tree.path("c/BIN/self"), {}, tree.root());
  ::sigaction(SIGINT, &old, nullptr);
  EXPECT_EQ(run.error, 0);
  // At this level a signal is folded into the exit status as shells do it: SIGINT is 2, which
  // gives 130.
  EXPECT_EQ(run.exitStatus, 128 + SIGINT);
}

TEST(ArgumentsTest, WordsJoinIntoOneTailWithOneBlankBetween) {
  const struct {
    std::vector<std::string> words;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"/C CD\\KV"}, "/C CD\\KV"},
      {{"/C", "MOVE", "USERS.DAT", "A:"}, "/C MOVE USERS.DAT A:"},
      {{"A", "", "B"}, "A  B"},
  };
  for (const auto& c : cases) {
    // The first entry stands for the program's name, which must not turn up in the tail.
    std::vector<char*> argv{const_cast<char*>("program")};
    for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // The closing null pointer is not counted, hence size minus one. An empty word still brings
    // its blank: "A", "" and "B" give "A  B" with two.
    EXPECT_EQ(joinArguments(static_cast<int>(argv.size() - 1), argv.data()), c.tail);
  }
  // Splitting treats a run of blanks and tabs as one gap and drops those at the ends, so an empty
  // word does not survive joining and splitting.
  EXPECT_EQ(splitWords(" /C\tMOVE  A "), (std::vector<pc::Bytes>{"/C", "MOVE", "A"}));
}

TEST(LoadCheckTest, AcceptsThisMachinesPrograms) {
  // This test's own binary is a program that surely fits the machine, the counterpart of the
  // altered header above.
  EXPECT_EQ(checkLoadable("/proc/self/exe").error, 0);
  EXPECT_EQ(checkLoadable("/bin/sh").error, 0);
}

}  // namespace
}  // namespace dosexec
