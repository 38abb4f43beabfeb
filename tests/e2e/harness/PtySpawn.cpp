/*
 * Starts a program on a new pseudo-terminal and hands the caller its pid and the master side. The
 * environment, program path and argument arrays are prepared before fork, so the child has little
 * but system calls left to make. A close-on-exec pipe joins the two processes: a child that fails
 * up to and including execve writes a ChildFailure into it, while a successful execve closes it,
 * so the parent reads either a full record or end of file. Failures on either side reach the
 * caller as exceptions.
 */
#include "harness/PtySpawn.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "harness/ChildEnvironment.h"

namespace e2e {

namespace {

// What the child reports through the status pipe when a step before exec fails.
enum class Step : int { terminal, input, output, directory, exec };

// Crosses the pipe as raw bytes, which works because both ends are the same program image.
struct ChildFailure {
  Step step;
  int error;
};

const char* describe(Step step) {
  switch (step) {
    case Step::terminal:
      return "cannot attach the pty as controlling terminal";
    case Step::input:
      return "cannot redirect standard input";
    case Step::output:
      return "cannot redirect standard output";
    case Step::directory:
      return "cannot change to the working directory";
    case Step::exec:
      break;
  }
  return "cannot execute";
}

// Owns one descriptor, or none when negative, and closes it on leaving scope, so a throw partway
// through spawnInPty() does not leak it.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Makes fd close-on-exec and at least 3, so that it survives the child's dup2 onto
// the standard handles when this process runs with some of them closed.
int setAside(int fd) {
  // Passed through with errno untouched, so the caller can still report why open failed.
  if (fd < 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // Saved because close may overwrite it.
  const int error = errno;
  ::close(fd);
  if (moved < 0) throwErrno(error, "fcntl");
  return moved;
}

[[noreturn]] void failInChild(int statusPipe, Step step) {
  const ChildFailure failure{step, errno};
  [[maybe_unused]] ssize_t written = ::write(statusPipe, &failure, sizeof failure);
  // Not exit(), which would run the test process's exit handlers and flush its copied stdio
  // buffers a second time.
  _exit(127);
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void becomeProgram(int slave, int input, int output, const char* directory,
                                const char* path, char* const* argv, char* const* envp,
                                int statusPipe) {
  // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides. It
  // also makes the pid the process group id that PtySession kills.
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) failInChild(statusPipe, Step::terminal);
  for (int fd = 0; fd <= 2; ++fd)
    if (dup2(slave, fd) < 0) failInChild(statusPipe, Step::terminal);
  // Redirections replace the pty only after it is on all three handles; standard error stays on
  // the terminal.
  if (input >= 0 && dup2(input, 0) < 0) failInChild(statusPipe, Step::input);
  if (output >= 0 && dup2(output, 1) < 0) failInChild(statusPipe, Step::output);
  if (directory && chdir(directory) != 0) failInChild(statusPipe, Step::directory);

  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  // Ignored signals and the blocked mask survive execve, so both are reset. SIGKILL and SIGSTOP
  // refuse the call, and that result is ignored.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Descriptors this test process inherited or opened without close-on-exec
  // (another session's pty, say) must not reach the program.
  close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);

  execve(path, argv, envp);
  // Reached only when execve fails. close_range marked the descriptors without closing them, so
  // the status pipe can still carry the report.
  failInChild(statusPipe, Step::exec);
}

// The pointers lead into strings, which must outlive them unchanged until execve. The closing null
// is the end mark execve requires.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnedChild spawnInPty(const SessionOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("SessionOptions.argv is empty");

  std::vector<std::string> environment = childEnvironment(options);
  // The program is searched along the child's own PATH, not the test process's.
  std::string pathList = environmentValue(environment, "PATH");
  if (pathList.empty()) pathList = "/usr/local/bin:/usr/bin:/bin";
  const std::string path = findProgram(options.argv[0], pathList);
  if (path.empty()) throwErrno(ENOENT, "cannot find program " + options.argv[0]);
  std::vector<std::string> argvStrings = options.argv;
  const std::vector<char*> argv = pointersTo(argvStrings);
  const std::vector<char*> envp = pointersTo(environment);
  const std::string directory = options.workingDirectory.string();

  // Opened before the child changes directory, so relative names start from the test's directory,
  // not workingDirectory.
  Descriptor input;
  if (!options.standardInput.empty()) {
    input.reset(setAside(::open(options.standardInput.c_str(), O_RDONLY)));
    if (input.get() < 0) throwErrno(errno, "cannot open " + options.standardInput.string());
  }
  Descriptor output;
  if (!options.standardOutput.empty()) {
    output.reset(
        setAside(::open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)));
    if (output.get() < 0) throwErrno(errno, "cannot open " + options.standardOutput.string());
  }

  termios settings = TerminalSettings::shellDefault().raw();
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int masterFd = -1;
  int slaveFd = -1;
  if (openpty(&masterFd, &slaveFd, nullptr, &settings, &size) != 0) throwErrno(errno, "openpty");
  Descriptor master(masterFd);
  Descriptor slave(slaveFd);
  // Released first, because setAside() closes the number it is given and the Descriptor must not
  // close it again.
  master.reset(setAside(master.release()));
  slave.reset(setAside(slave.release()));

  SpawnedChild child;
  // Read before fork, while no program can have changed them.
  child.settingsAtStart = TerminalSettings::of(slave.get());

  int statusFds[2];
  if (pipe(statusFds) != 0) throwErrno(errno, "pipe");
  Descriptor statusRead(statusFds[0]);
  Descriptor statusWrite(statusFds[1]);
  statusRead.reset(setAside(statusRead.release()));
  statusWrite.reset(setAside(statusWrite.release()));

  const pid_t pid = fork();
  if (pid < 0) throwErrno(errno, "fork");
  if (pid == 0)
    becomeProgram(slave.get(), input.get(), output.get(),
                  directory.empty() ? nullptr : directory.c_str(), path.c_str(), argv.data(),
                  envp.data(), statusWrite.get());

  // With the parent's write end open, the read below would never see end of file; with its slave
  // open, the master would never report a hang-up.
  statusWrite.reset();
  slave.reset();
  ChildFailure failure;
  ssize_t got;
  do {
    got = ::read(statusRead.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int ignored;
    // The failed child is reaped here, since the caller never learns its pid.
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    throwErrno(failure.error, std::string(describe(failure.step)) + " " + options.argv[0]);
  }
  child.pid = pid;
  // From here on the caller owns the master and has to close it.
  child.master = master.release();
  return child;
}

}  // namespace e2e
