/*
 * Checks the DOS services of HostDos, and the printer and the guarded writes beside it, against
 * real host files, pipes, sockets and pseudo-terminals. The fixture makes a temporary directory
 * into drive C: and dos() builds the HostDos under test over simulated screen and keyboard; names
 * given to openFile come back through the fixture's resolver, which shares drives_ and state_.
 * Host failures are provoked for real, and the tests look at the DOS error returned, at
 * extendedError() and at what a scripted critical-error handler was told. Critical error n shows
 * up as extended error 19 + n.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "dosfs/DosPathResolve.h"
#include "dosfs/Drives.h"
#include "host/ErrnoToDos.h"
#include "host/FdSink.h"
#include "host/HostDos.h"
#include "host/HostPrinter.h"
#include "host/SafeWrite.h"
#include "pc/Machine.h"
#include "pc/sim/EventLog.h"
#include "pc/sim/SimClock.h"
#include "pc/sim/SimDisplay.h"
#include "pc/sim/SimKeyboard.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// Starts nothing and returns a default ChildRun. The fixture's exec functions ignore the terminal
// they are handed, so it merely fills the constructor's argument.
class NoChild : public dosexec::ChildTerminal {
 public:
  dosexec::ChildRun run(const dosexec::ChildCommand&) override { return {}; }
};

// Plays back a list of answers in order and keeps the errors it was asked about, so a test can
// count the retries. Given {Retry, Fail}, it answers Retry, then Fail, then Fail from there on.
class Answers : public CriticalErrorHandler {
 public:
  explicit Answers(std::vector<CriticalAction> answers) : answers_(std::move(answers)) {}
  CriticalAction onCriticalError(const CriticalError& e) override {
    seen.push_back(e);
    // An exhausted list answers Fail, so an operation that keeps failing cannot be retried without
    // end.
    CriticalAction a = answers_.empty() ? CriticalAction::Fail : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
    return a;
  }
  std::vector<CriticalError> seen;

 private:
  std::vector<CriticalAction> answers_;
};

// A HostDos whose drive C: is a fresh directory and whose screen and keyboard are
// the simulated ones.
class HostDosFiles : public ::testing::Test {
 protected:
  HostDosFiles() {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hostdos-XXXXXX";
    root_ = mkdtemp(pattern);
    drives_.emplace(dosfs::Drives::parse("C=" + root_));
  }
  // Runs before the members are destroyed, so dos_ still exists here; removing a file that is
  // still open only unlinks it.
  ~HostDosFiles() override { fs::remove_all(root_); }

  // Builds the HostDos anew in dos_. A second call destroys the first one and leaves its reference
  // dangling, so a test calls this once and keeps the result.
  HostDos& dos(HostDosSetup setup = {}) {
    dos_.emplace(
        display_, keyboard_, terminal_, exec_,
        [this](BytesView name) { return dosfs::resolveDosPath(*drives_, state_, name); }, setup);
    return *dos_;
  }
  // Creates or overwrites a file under C:'s root. The stream is a temporary, closed at the end of
  // the statement, so the bytes are in the file before the next line of the test runs.
  void file(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
  }
  // Collects what is left of the file from the handle's current position. A count of 0 without an
  // error means the end; an error fails the test and also ends the loop.
  std::string read(HostDos& d, std::uint16_t handle) {
    std::string all;
    std::uint8_t buffer[128];
    for (;;) {
      FileResult r = d.readFile(handle, buffer, sizeof buffer);
      EXPECT_EQ(r.error, 0);
      if (r.error != 0 || r.value == 0) return all;
      all.append(reinterpret_cast<char*>(buffer), r.value);
    }
  }

  std::string root_;
  std::optional<dosfs::Drives> drives_;
  dosfs::DriveState state_;
  // Declared before the display and keyboard because both are constructed with it.
  sim::EventLog log_;
  sim::SimDisplay display_{log_};
  sim::SimKeyboard keyboard_{log_};
  NoChild terminal_;
  std::vector<std::pair<Bytes, Bytes>> execs_;
  // Notes the program and its tail and returns 8, a value that exec must hand back unchanged. A
  // test that needs another child replaces this before it calls dos().
  ExecFunction exec_ = [this](const Bytes& p, const Bytes& t, dosexec::ChildTerminal&,
                              CriticalErrorHandler*, ChildReturn*) -> std::uint16_t {
    execs_.emplace_back(p, t);
    return 8;
  };
  // Last of the members, so it is destroyed first, while the display, keyboard, terminal and exec
  // function it was given still exist.
  std::optional<HostDos> dos_;
};

TEST_F(HostDosFiles, VersionEnvironmentAndExec) {
  setenv("KV_HOSTDOS_TEST", "one two", 1);
  HostDos& d = dos();
  EXPECT_EQ(d.version().major, 5);
  EXPECT_EQ(d.version().minor, 0);
  std::vector<Bytes> env = d.environment();
  std::vector<Bytes> expected;
  // Built from the process's own environment, so the comparison covers the order of the strings as
  // well as their content.
  for (char** e = environ; *e != nullptr; ++e) expected.emplace_back(*e);
  EXPECT_EQ(env, expected);
  EXPECT_NE(std::find(env.begin(), env.end(), "KV_HOSTDOS_TEST=one two"), env.end());
  unsetenv("KV_HOSTDOS_TEST");

  // A DOS command tail: a length byte, the text, and a carriage return that the length leaves out.
  // "/C AB" has 5 characters, hence \x05.
  Bytes tail = "\x05/C AB\r";
  EXPECT_EQ(d.exec("C:\\COMMAND.COM", tail), 8);
  ASSERT_EQ(execs_.size(), 1u);
  EXPECT_EQ(execs_[0].second, tail);
}

// Each exec is recorded: the command line, what the child wrote (the relay's part,
// played here by the exec function) and how it ended, or why it did not start;
// also when the critical-error handler ends the program while the child is looked for.
TEST_F(HostDosFiles, ExecRecordsTheCommandLineItsTextAndHowItEnded) {
  const std::string path = root_ + "/run.log";
  RunLog log(path, "KVBACK10", TerminalCharset::utf8());
  // The exec function reaches this by reference, so assigning a new lambda changes the child for
  // the next exec without rebuilding the HostDos.
  std::function<std::uint16_t(ChildReturn*)> child;
  exec_ = [&](const Bytes&, const Bytes&, dosexec::ChildTerminal&, CriticalErrorHandler*,
              ChildReturn* returned) { return child(returned); };
  HostDosSetup setup;
  setup.log = &log;
  HostDos& d = dos(setup);
  child = [&](ChildReturn* returned) -> std::uint16_t {
    log.commandOutput("No such directory: MISC\r\n", 25);
    *returned = {1, 0};
    // 0 says the child was started; how it ended travels separately through returned, here as exit
    // status 1.
    return 0;
  };
  EXPECT_EQ(d.exec("D:\\COMMAND.COM", "\x0a/C CD MISC\r"), 0);
  EXPECT_EQ(d.childReturn().code, 1);
  child = [](ChildReturn*) -> std::uint16_t { return dosError::notEnoughMemory; };
  EXPECT_EQ(d.exec("D:\\COMMAND.COM", "\x0a/C CD DATA\r"), 8);
  // The exception must pass through exec to the caller, and the record must still get its closing
  // line on the way.
  child = [](ChildReturn*) -> std::uint16_t { throw std::runtime_error("the program's end"); };
  EXPECT_THROW(d.exec("A:\\COMMAND.COM", "\x0a/C DEL *.*\r"), std::runtime_error);

  std::vector<std::string> recorded;
  std::ifstream in(path);
  // Drops the prefix up to the first "] ", which varies from run to run, and keeps the text to
  // compare.
  for (std::string line; std::getline(in, line);)
    recorded.push_back(line.substr(line.find("] ") + 2));
  EXPECT_EQ(recorded,
            (std::vector<std::string>{
                "run D:\\COMMAND.COM /C CD MISC", "| No such directory: MISC", "exit status 1",
                "run D:\\COMMAND.COM /C CD DATA", "not started: DOS error 8 (not enough memory)",
                "run A:\\COMMAND.COM /C DEL *.*", "not started: the program ended meanwhile"}));
}

TEST_F(HostDosFiles, OpensByExactNameThenRegardlessOfCase) {
  file("BBS_AD.TXT", "upper");
  // Two names that differ only in case: the request for other.txt must get the exact match, not
  // whichever the directory lists first.
  file("other.txt", "lower");
  file("OTHER.TXT", "UPPER");
  HostDos& d = dos();
  FileResult ad = d.openFile("bbs_ad.txt");
  ASSERT_EQ(ad.error, 0);
  // Handles 0 to 4 are the standard ones of DOS, so an opened file starts at 5 or above.
  EXPECT_GE(ad.value, 5);
  EXPECT_EQ(read(d, ad.value), "upper");
  FileResult exact = d.openFile("other.txt");
  ASSERT_EQ(exact.error, 0);
  EXPECT_EQ(read(d, exact.value), "lower");
  EXPECT_EQ(d.closeFile(ad.value), 0);
  EXPECT_EQ(d.closeFile(exact.value), 0);
  EXPECT_EQ(d.closeFile(exact.value), dosError::invalidHandle);
  std::uint8_t b;
  EXPECT_EQ(d.readFile(exact.value, &b, 1).error, dosError::invalidHandle);
}

TEST_F(HostDosFiles, ReadsInBlocksToTheEnd) {
  std::string big(1000, 'x');
  // 7 is odd, so the pattern runs through all 256 byte values, control characters included, before
  // repeating. Neighbouring blocks of 128 differ, so a skipped or repeated block shows.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  file("BIG.DAT", big);
  HostDos& d = dos();
  FileResult f = d.openFile("BIG.DAT");
  ASSERT_EQ(f.error, 0);
  std::uint8_t buffer[128];
  FileResult r = d.readFile(f.value, buffer, 128);
  EXPECT_EQ(r.value, 128);
  // The 872 bytes left take six full blocks of 128 and one of 104, then a read of 0 ends the loop.
  EXPECT_EQ(read(d, f.value), big.substr(128));
  EXPECT_EQ(d.readFile(f.value, buffer, 128).value, 0) << "at the end: nothing, no error";
}

// Reads as small as the file: one byte asked of a file of one byte gives it.
TEST_F(HostDosFiles, ReadsAsSmallAsTheFile) {
  file("ONE.DAT", "1");
  HostDos& d = dos();
  for (std::size_t count : {std::size_t{1}, std::size_t{128}}) {
    FileResult f = d.openFile("ONE.DAT");
    ASSERT_EQ(f.error, 0);
    // Cleared anew in each round, so the '1' found below must come from this round's read.
    std::uint8_t buffer[128] = {};
    FileResult r = d.readFile(f.value, buffer, count);
    EXPECT_EQ(r.error, 0) << count;
    EXPECT_EQ(r.value, 1) << count;
    EXPECT_EQ(buffer[0], '1') << count;
    EXPECT_EQ(d.readFile(f.value, buffer, count).value, 0) << count << ": then the end";
    EXPECT_EQ(d.closeFile(f.value), 0);
  }
}

TEST(ErrnoToDos, HostErrorsAsDosErrors) {
  const std::pair<int, std::uint16_t> cases[] = {
      {ENOENT, dosError::fileNotFound},       {ENOTDIR, dosError::pathNotFound},
      {ENAMETOOLONG, dosError::pathNotFound}, {ELOOP, dosError::pathNotFound},
      {EMFILE, dosError::tooManyOpenFiles},   {ENFILE, dosError::tooManyOpenFiles},
      {EBADF, dosError::invalidHandle},       {ENOMEM, dosError::notEnoughMemory},
      {ETXTBSY, dosError::sharingViolation},  {EBUSY, dosError::sharingViolation},
      {EACCES, dosError::accessDenied},       {EPERM, dosError::accessDenied},
      {EISDIR, dosError::accessDenied},       {EROFS, dosError::accessDenied},
  };
  for (const auto& [errnum, dos] : cases) EXPECT_EQ(dosErrorFor(errnum), dos) << errnum;
}

// The process out of descriptors (its own limit, not the 15 handles of DOS): too many
// open files, as DOS says it.
TEST_F(HostDosFiles, TheProcessOutOfDescriptorsIsTooManyOpenFiles) {
  file("F.TXT", "f");
  HostDos& d = dos();
  // Once with descriptors to spare: the sanitizers' runtime checks the objects on
  // this path the first time, through a pipe of its own, and caches the answer.
  ASSERT_EQ(d.openFile("F.TXT").error, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // open gives the lowest free descriptor number. As a soft limit of n allows numbers 0 to n - 1,
  // using this number as the limit makes the next open fail: with 7 free, only 0 to 6 remain
  // allowed.
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit low = saved;
  // The hard limit stays as it was, so the process may raise the soft one again.
  low.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const FileResult r = d.openFile("F.TXT");
  // Restored before the result is checked, so that the assertions and later tests have descriptors
  // again.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(r.error, dosError::tooManyOpenFiles);
  EXPECT_EQ(d.extendedError(), dosError::tooManyOpenFiles);
  EXPECT_EQ(d.openFile("F.TXT").error, 0) << "with descriptors to spare again";
}

TEST_F(HostDosFiles, OpenErrors) {
  fs::create_directory(root_ + "/SUB");
  file("SUB/IN.TXT", "x");
  HostDos& d = dos();
  // The host's open gives ENOENT for a missing file and for a missing directory on the way; DOS
  // tells them apart, as this and the NOSUCH case require.
  EXPECT_EQ(d.openFile("MISSING.TXT").error, dosError::fileNotFound);
  EXPECT_EQ(d.extendedError(), dosError::fileNotFound);
  EXPECT_EQ(d.openFile("SUB").error, dosError::accessDenied);
  EXPECT_EQ(d.openFile("NOSUCH\\IN.TXT").error, dosError::pathNotFound);
  EXPECT_EQ(d.openFile("sub\\in.txt").error, 0);
}

TEST_F(HostDosFiles, TooManyOpenFiles) {
  file("F.TXT", "f");
  HostDos& d = dos();
  std::vector<std::uint16_t> handles;
  for (;;) {
    FileResult r = d.openFile("F.TXT");
    if (r.error != 0) {
      EXPECT_EQ(r.error, dosError::tooManyOpenFiles);
      break;
    }
    handles.push_back(r.value);
    // Ends the loop with a failure should the handle limit not take effect.
    ASSERT_LT(handles.size(), 100u);
  }
  // A DOS program has 20 handles by default, and the five standard ones leave 15.
  EXPECT_EQ(handles.size(), 15u);
  EXPECT_EQ(d.closeFile(handles.back()), 0);
  EXPECT_EQ(d.openFile("F.TXT").error, 0) << "a closed handle is free again";
}

TEST_F(HostDosFiles, IoErrorOnReadIsACriticalGeneralFailure) {
  // Reading a process's memory at address 0 fails with EIO.
  fs::create_symlink("/proc/self/mem", root_ + "/MEM.DAT");
  HostDos& d = dos();
  Answers handler({CriticalAction::Retry, CriticalAction::Fail});
  d.exchangeCriticalHandler(&handler);
  FileResult f = d.openFile("MEM.DAT");
  ASSERT_EQ(f.error, 0);
  std::uint8_t buffer[128];
  EXPECT_EQ(d.readFile(f.value, buffer, 128).error, dosError::failedOnCritical);
  ASSERT_EQ(handler.seen.size(), 2u) << "retried once, then failed";
  // 0x0C is DOS's general failure. Drives count from 0 for A:, so C: is 2, and the extended error
  // is 19 + 12 = 31.
  EXPECT_EQ(handler.seen[0].code, 0x0C);
  EXPECT_TRUE(handler.seen[0].diskError);
  EXPECT_EQ(handler.seen[0].drive, 2);
  EXPECT_EQ(d.extendedError(), 19 + 0x0C);
}

TEST_F(HostDosFiles, DeviceThatIsNotThereIsACriticalNotReady) {
  // Opening a socket gives ENXIO, as a device without its hardware does.
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = root_ + "/PORT";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  HostDos& d = dos();
  EXPECT_EQ(d.openFile("PORT").error, dosError::failedOnCritical)
      << "with the system's handler in place the answer is Fail";
  Answers handler({});
  // A null pointer stands for the system's handler, which was in place until now. The exchange
  // back further down must return this test's handler in turn.
  EXPECT_EQ(d.exchangeCriticalHandler(&handler), nullptr);
  EXPECT_EQ(d.openFile("port").error, dosError::failedOnCritical);
  ASSERT_EQ(handler.seen.size(), 1u);
  EXPECT_EQ(handler.seen[0].code, 0x02);
  // Drive not ready is critical error 2, so 19 + 2.
  EXPECT_EQ(d.extendedError(), 21);
  EXPECT_EQ(d.exchangeCriticalHandler(nullptr), &handler);
  close(s);
}

TEST_F(HostDosFiles, StandardHandlesOnPipesAndDevices) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  HostDos& d = dos({-1, in[0], out[1]});
  EXPECT_FALSE(d.deviceInfo(0).isDevice);
  EXPECT_FALSE(d.deviceInfo(1).isDevice);

  ASSERT_EQ(write(in[1], "hi", 2), 2);
  // With the writing end closed, the third read meets the end of the input and gives nullopt; left
  // open, it would have nothing to end on.
  close(in[1]);
  EXPECT_EQ(d.readStandardInput(), 'h');
  EXPECT_EQ(d.readStandardInput(), 'i');
  EXPECT_EQ(d.readStandardInput(), std::nullopt);

  EXPECT_EQ(d.writeStandardOutput("report\r\n"), 0);
  EXPECT_EQ(d.directConsoleOutput('!'), 0);
  char got[16] = {};
  // Eight bytes of "report\r\n" and the '!' make 9: direct console output follows the redirection
  // too.
  EXPECT_EQ(::read(out[0], got, sizeof got), 9);
  EXPECT_STREQ(got, "report\r\n!");
  EXPECT_EQ(display_.trimmedRow(1), "") << "redirected output leaves the screen alone";

  // A reader that has gone: a write fault, and no SIGPIPE.
  close(out[0]);
  // Write fault is critical error 0x0A, so 19 + 10 = 29.
  EXPECT_EQ(d.writeStandardOutput("lost"), 29);
  sigset_t pending;
  // An unblocked SIGPIPE would already have ended the process. This finds one that was blocked
  // during the write and left pending, which would strike once unblocked.
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  close(in[0]);
  close(out[1]);
}

TEST_F(HostDosFiles, ATerminalThatIsNotTheControllingOneIsNoConsole) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int null = open("/dev/null", O_RDWR);
  // Both kinds are character devices, yet neither may pass for the console: the null device is no
  // terminal, and the pseudo-terminal is not the one controlling this process.
  HostDos& d = dos({slave, null, slave});
  DeviceInfo info = d.deviceInfo(1);
  EXPECT_TRUE(info.isDevice);
  EXPECT_FALSE(info.consoleOutput);
  EXPECT_TRUE(d.deviceInfo(0).isDevice);
  EXPECT_FALSE(d.deviceInfo(0).consoleInput);
  close(null);
  close(slave);
  close(master);
}

// A program is a plain function that receives just the Machine, so the HostDos to terminate
// reaches it through this global, set before runProgram.
HostDos* terminating = nullptr;
int terminates(Machine&) {
  terminating->terminate(7);
  // Differs from the code 7, so a terminate that came back would show in the result.
  return 0;
}

TEST_F(HostDosFiles, TerminateLeavesTheProgramWithItsCode) {
  HostDos& d = dos();
  sim::SimClock clock(keyboard_);
  HostPrinter printer(d, "");
  Machine machine{display_, keyboard_, d, clock, printer};
  terminating = &d;
  EXPECT_EQ(runProgram(machine, terminates), 7);
}

TEST_F(HostDosFiles, MemoryBookkeeping) {
  HostDos& d = dos();
  std::uint16_t own = d.programSegment();
  // Sizes are in paragraphs of 16 bytes: 0x1000 is 64 KB, and the 0x10 allocated next is 256
  // bytes. The program's own block is resized first, as a DOS program does to make room.
  EXPECT_EQ(d.resizeBlock(own, 0x1000).error, 0);
  MemoryResult block = d.allocate(0x10);
  EXPECT_EQ(block.error, 0);
  EXPECT_EQ(d.blockSize(block.segment), 0x10);
  EXPECT_EQ(d.freeBlock(block.segment), 0);
  d.setBreakChecking(true);
  EXPECT_TRUE(d.breakChecking());
}

TEST_F(HostDosFiles, PrinterAppendsToItsFile) {
  HostDos& d = dos();
  file("PRN.OUT", "old:");
  HostPrinter printer(d, root_ + "/PRN.OUT");
  EXPECT_TRUE(printer.write('A'));
  EXPECT_TRUE(printer.write('\r'));
  EXPECT_TRUE(printer.write('\n'));
  // Read while the printer still exists, so the bytes must have reached the file with each write
  // and not wait for its destructor.
  std::ifstream in(root_ + "/PRN.OUT", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old:A\r\n");
}

TEST_F(HostDosFiles, PrinterNotThereIsNotReady) {
  HostDos& d = dos();
  Answers handler({CriticalAction::Retry, CriticalAction::Fail});
  d.exchangeCriticalHandler(&handler);
  HostPrinter none(d, "");
  EXPECT_FALSE(none.write('x'));
  ASSERT_EQ(handler.seen.size(), 2u);
  EXPECT_EQ(handler.seen[0].code, 0x02);
  EXPECT_FALSE(handler.seen[0].diskError);
  // Bit 15 of the attributes marks a character device, which goes with diskError being false.
  EXPECT_EQ(handler.seen[0].deviceAttributes & 0x8000, 0x8000);

  // A directory cannot be opened for writing; a FIFO nobody reads is not ready either.
  fs::create_directory(root_ + "/DIR");
  HostPrinter directory(d, root_ + "/DIR");
  EXPECT_FALSE(directory.write('x'));
  ASSERT_EQ(mkfifo((root_ + "/FIFO").c_str(), 0600), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, so a printer that waited here
  // would hang the test. The handler's list is used up by now: the directory and the FIFO get one
  // Fail each, 2 + 2 = 4 calls.
  HostPrinter fifo(d, root_ + "/FIFO");
  EXPECT_FALSE(fifo.write('x'));
  EXPECT_EQ(handler.seen.size(), 4u);
}

TEST_F(HostDosFiles, PrinterNamedByTheEnvironment) {
  HostDos& d = dos();
  setenv("KVDOS_PRN", (root_ + "/LPT").c_str(), 1);
  // Without a path argument the printer takes its file from KVDOS_PRN, so the variable must be set
  // before this line.
  HostPrinter printer(d);
  EXPECT_TRUE(printer.write('P'));
  unsetenv("KVDOS_PRN");
  EXPECT_TRUE(fs::exists(root_ + "/LPT"));
  HostPrinter unset(d);
  EXPECT_FALSE(unset.write('P'));
}

}  // namespace
}  // namespace pc::host

// Checks which descriptors mayRaiseSigpipe picks out: a pipe and a socket, but not a terminal or
// the null device. A descriptor it cannot examine counts as one that may raise the signal.
TEST(SafeWrite, OnlyPipesAndSocketsAreTakenToRaiseSigpipe) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int file = ::open("/dev/null", O_WRONLY);
  EXPECT_TRUE(pc::host::mayRaiseSigpipe(pipeFds[1]));
  EXPECT_TRUE(pc::host::mayRaiseSigpipe(sockets[0]));
  EXPECT_FALSE(pc::host::mayRaiseSigpipe(slave));
  EXPECT_FALSE(pc::host::mayRaiseSigpipe(file));
  EXPECT_TRUE(pc::host::mayRaiseSigpipe(-1)) << "unknown: held off to be safe";

  // A sink over a pipe whose reader has gone loses the bytes, and the process lives on.
  ::close(pipeFds[0]);
  pc::host::FdSink sink(pipeFds[1]);
  sink.write("lost");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  // The pipe's reading end is left out because it was closed above; closing its number again could
  // hit a descriptor opened since.
  for (int fd : {pipeFds[1], sockets[0], sockets[1], master, slave, file}) ::close(fd);
}
