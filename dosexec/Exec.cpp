/*
 * Judges whether a host file can be loaded, starts programs with posix_spawn and turns their end
 * into a ChildRun. checkLoadable looks at the file's type, permissions and first bytes without
 * starting it. spawnChild starts a child and waits for it, while startChildOn puts one on a
 * terminal device in a session of its own and returns without waiting; childRunOf decodes a wait
 * status. Both starters fill a SpawnSetup and then call spawnWith, which adds the directory change
 * as the last file action and makes the call.
 */
#include "dosexec/Exec.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "hostio/Fd.h"
#include "hostio/ReadWrite.h"

extern char** environ;

namespace dosexec {

namespace {

// The ELF identity of this very program: a child must match it to be loadable.
struct ElfIdentity {
  unsigned char elfClass = 0;
  unsigned char data = 0;
  std::uint16_t machine = 0;
};

// Reads a 16-bit ELF field in the file's byte order, whatever the host's: the bytes 02 00 give 2,
// or 0x0200 when data is ELFDATA2MSB.
std::uint16_t elfHalf(const unsigned char* bytes, unsigned char data) {
  return data == ELFDATA2MSB ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                             : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::optional<ElfIdentity> elfIdentity(const unsigned char* header, std::size_t size) {
  // The machine field fills bytes 18 and 19, so 20 bytes are the least that can be judged.
  if (size < 20 || std::memcmp(header, ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfIdentity identity{header[EI_CLASS], header[EI_DATA], 0};
  identity.machine = elfHalf(header + 18, identity.data);
  return identity;
}

// Read once, on the first call, and kept. It is empty when the running program's file cannot be
// opened or read as ELF.
const std::optional<ElfIdentity>& ownIdentity() {
  static const std::optional<ElfIdentity> identity = [] {
    std::array<unsigned char, 20> header{};
    const hostio::Fd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::optional<ElfIdentity>{};
    int error = 0;
    const std::size_t got = hostio::readUpTo(fd.get(), header.data(), header.size(), error);
    return elfIdentity(header.data(), got);
  }();
  return identity;
}

bool executableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Whether the first bytes of a file are those of a program this machine can run.
bool loadableHeader(const unsigned char* header, std::size_t size) {
  // A script counts as loadable when its interpreter is an absolute path to an executable regular
  // file. For "#! /bin/sh -e" start is 3 and end is 10, which gives "/bin/sh"; a bare "#!" gives
  // an empty name and is refused.
  if (size >= 2 && header[0] == '#' && header[1] == '!') {
    std::size_t start = 2;
    while (start < size && (header[start] == ' ' || header[start] == '\t')) ++start;
    std::size_t end = start;
    while (end < size && header[end] != ' ' && header[end] != '\t' && header[end] != '\n') ++end;
    const std::string interpreter(reinterpret_cast<const char*>(header + start), end - start);
    return !interpreter.empty() && interpreter.front() == '/' && executableFile(interpreter);
  }
  const auto identity = elfIdentity(header, size);
  if (!identity) return false;
  const std::uint16_t type = elfHalf(header + 16, identity->data);
  // Position-independent executables carry ET_DYN, so both types must pass.
  if (type != ET_EXEC && type != ET_DYN) return false;
  const auto& own = ownIdentity();
  // Without an identity of its own to compare with, the check lets any ELF executable through and
  // leaves the verdict to the start itself.
  return !own || (identity->elfClass == own->elfClass && identity->data == own->data &&
                  identity->machine == own->machine);
}

// SIGINT and SIGQUIT ignored for as long as it lives, as system(3) does.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &savedInterrupt_);
    ::sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~InterruptsIgnored() {
    ::sigaction(SIGINT, &savedInterrupt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  // A copy would restore the saved handlers a second time, perhaps while the original still needs
  // the signals ignored.
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

// Takes the error number posix_spawn returns, not errno. EAGAIN, a limit on processes, is told as
// lack of memory.
std::uint16_t spawnError(int error) {
  switch (error) {
    case ENOMEM:
    case EAGAIN:
      return pc::dosError::notEnoughMemory;
    case ENOENT:
      return pc::dosError::fileNotFound;
    case ENOTDIR:
      return pc::dosError::pathNotFound;
    case ENOEXEC:
      return pc::dosError::badFormat;
    default:
      return pc::dosError::accessDenied;
  }
}

}  // namespace

LoadCheck checkLoadable(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) {
    // Overlong names and symbolic link loops read as file not found. Errors not listed here become
    // a read fault that carries errno, so the caller can name the cause.
    switch (errno) {
      case ENOENT:
      case ENAMETOOLONG:
      case ELOOP:
        return {pc::dosError::fileNotFound, 0, {}};
      case ENOTDIR:
        return {pc::dosError::pathNotFound, 0, {}};
      case EACCES:
        return {pc::dosError::accessDenied, 0, {}};
      default:
        return {pc::dosError::readFault, errno, {}};
    }
  }
  // Taken before the file is opened; from here on failures return it too.
  const dosfs::FileIdentity identity = dosfs::identityOf(info);
  // Directories usually pass the X_OK test as well, so the file type has to be checked separately.
  if (!S_ISREG(info.st_mode) || ::access(hostPath.c_str(), X_OK) != 0) {
    return {pc::dosError::accessDenied, 0, identity};
  }
  const hostio::Fd fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    // An execute-only program cannot be read, yet runs.
    if (errno == EACCES) return {0, 0, identity};
    return {pc::dosError::readFault, errno, identity};
  }
  std::array<unsigned char, 256> header{};
  int error = 0;
  // A file shorter than the buffer is no error here; got then tells loadableHeader how many bytes
  // it may look at.
  const std::size_t got = hostio::readUpTo(fd.get(), header.data(), header.size(), error);
  if (error != 0) return {pc::dosError::readFault, error, identity};
  if (!loadableHeader(header.data(), got)) return {pc::dosError::badFormat, 0, identity};
  return {0, 0, identity};
}

namespace {

// The attributes and file actions of one posix_spawn, destroyed with it.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Two copies would destroy the same spawn objects twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts with the given signals at their defaults and none blocked.
  void defaultSignals(std::initializer_list<int> signals, short moreFlags) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : signals) sigaddset(&defaults, s);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    // Ignored signals stay ignored across exec and the blocked mask is inherited, so without these
    // two settings the child could be deaf to signals its parent ignores or blocks.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    // This call replaces the whole set of flags, which is why the caller's extra ones are merged
    // in here.
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETSIGMASK | moreFlags));
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

ChildStarted spawnWith(SpawnSetup& setup, const std::string& hostPath,
                       const std::vector<std::string>& arguments,
                       const std::string& hostDirectory) {
  // The pointers refer to the strings of hostPath and arguments, which must stay unchanged until
  // posix_spawn returns. The list starts with the program's own path and ends with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostPath.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // File actions run in the order they were added, so a relative device path is opened before the
  // directory changes, while a relative hostPath is looked up after it.
  posix_spawn_file_actions_addchdir_np(&setup.actions, hostDirectory.c_str());
  ChildStarted started;
  const int error = ::posix_spawn(&started.pid, hostPath.c_str(), &setup.actions, &setup.attributes,
                                  argv.data(), environ);
  // After a failure posix_spawn leaves the pid unspecified, so it is set to -1.
  if (error != 0) started = {spawnError(error), -1};
  return started;
}

// The lowest descriptor number above the standard handles that is free now, and so
// free in a child forked now until its file actions use it.
int freeDescriptor() {
  // Duplicating a descriptor with a minimum of 3 makes the system pick the lowest free number from
  // there; the duplicate is closed at once, as just its number is wanted.
  const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (probe < 0) return 3;
  ::close(probe);
  return probe;
}

}  // namespace

ChildRun childRunOf(int status) {
  ChildRun run;
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
    // 127 is the status a child may leave when its exec failed after the fork, so it is reported
    // as a failed start, even if the program chose that status itself.
    if (run.exitStatus == 127) run.error = pc::dosError::accessDenied;
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    // The shell's convention: signal 9 gives exit status 137.
    run.exitStatus = 128 + run.signal;
  }
  return run;
}

ChildStarted startChildOn(const std::string& hostPath, const std::vector<std::string>& arguments,
                          const std::string& hostDirectory, const ChildDevice& device) {
  SpawnSetup setup;
  // A new session first: the device, opened without O_NOCTTY, becomes its
  // controlling terminal.
  setup.defaultSignals({SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE, SIGCHLD},
                       POSIX_SPAWN_SETSID);
  // Opened onto the first standard handle it replaces, else onto a spare descriptor
  // that is closed again once it has made the device the controlling terminal.
  int opened = -1;
  // One open serves all the replaced handles. With handles 1 and 2 replaced, the device is opened
  // on 1 and duplicated to 2, while 0 is inherited.
  for (int fd = 0; fd < 3; ++fd) {
    if (!device.replaces[static_cast<std::size_t>(fd)]) continue;
    if (opened < 0) {
      opened = fd;
      posix_spawn_file_actions_addopen(&setup.actions, fd, device.path.c_str(), O_RDWR, 0);
    } else {
      posix_spawn_file_actions_adddup2(&setup.actions, opened, fd);
    }
  }
  if (opened < 0) {
    // Opening onto a descriptor in use would first close it in the child, so a free number is
    // sought.
    opened = freeDescriptor();
    posix_spawn_file_actions_addopen(&setup.actions, opened, device.path.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addclose(&setup.actions, opened);
  }
  return spawnWith(setup, hostPath, arguments, hostDirectory);
}

ChildRun spawnChild(const std::string& hostPath, const std::vector<std::string>& arguments,
                    const std::string& hostDirectory) {
  SpawnSetup setup;
  setup.defaultSignals({SIGINT, SIGQUIT}, 0);
  // Set before the start, so that an interrupt typed while the child runs does not end this
  // process too. The child itself gets the default actions back through setup.
  const InterruptsIgnored interrupts;
  const ChildStarted started = spawnWith(setup, hostPath, arguments, hostDirectory);
  if (started.error != 0) return {started.error, 0, 0};
  int status = 0;
  // A signal handled here can cut the wait short with EINTR while the child still runs, so the
  // wait is taken up again.
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) return {pc::dosError::accessDenied, 0, 0};
  }
  return childRunOf(status);
}

}  // namespace dosexec
