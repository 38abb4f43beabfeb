#include "dosexec/Exec.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "dosfs/DiskFault.h"
#include "dosfs/DriveSession.h"
#include "hostio/Fd.h"
#include "hostio/FileStatus.h"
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

std::uint16_t elfHalf(const unsigned char* bytes, unsigned char data) {
  return data == ELFDATA2MSB ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                             : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::optional<ElfIdentity> elfIdentity(const unsigned char* header, std::size_t size) {
  if (size < 20 || std::memcmp(header, ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfIdentity identity{header[EI_CLASS], header[EI_DATA], 0};
  identity.machine = elfHalf(header + 18, identity.data);
  return identity;
}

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
  if (type != ET_EXEC && type != ET_DYN) return false;
  const auto& own = ownIdentity();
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
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

// The terminal lent to the child for as long as it lives.
class TerminalLoan {
 public:
  explicit TerminalLoan(ChildTerminal& terminal) : terminal_(terminal) {
    terminal_.handOverToChild();
  }
  ~TerminalLoan() { terminal_.takeBackFromChild(); }
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;

 private:
  ChildTerminal& terminal_;
};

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

struct ProgramLookup {
  std::uint16_t error = 0;
  int hostError = 0;
  char drive = 0;
  std::string hostPath;
  dosfs::FileIdentity identity;
};

ProgramLookup findProgram(const dosfs::DriveSession& session, const pc::Bytes& program) {
  if (program.empty()) return {pc::dosError::fileNotFound, 0, 0, {}, {}};
  const dosfs::ResolvedPath path = session.resolve(program);
  if (dosfs::isDiskFault(path.error)) return {path.error, path.hostError, path.drive, {}, {}};
  switch (path.error) {
    case 0:
      break;
    case pc::dosError::fileNotFound:
    case pc::dosError::accessDenied:
      return {path.error, 0, path.drive, {}, {}};
    default:
      return {pc::dosError::pathNotFound, 0, path.drive, {}, {}};
  }
  const LoadCheck check = checkLoadable(path.hostPath);
  return {check.error, check.hostError, path.drive, path.hostPath, check.identity};
}

// The last program found, with what it was found from.
struct FoundProgram {
  pc::Bytes program;
  dosfs::DriveState state;
  ProgramLookup found;
};

ProgramLookup findProgramRemembered(const dosfs::DriveSession& session, const pc::Bytes& program) {
  static std::optional<FoundProgram> last;
  if (last && last->program == program && last->state == session.state()) {
    struct stat info {};
    if (::stat(last->found.hostPath.c_str(), &info) == 0 &&
        dosfs::identityOf(info) == last->found.identity) {
      return last->found;
    }
  }
  last.reset();
  ProgramLookup found = findProgram(session, program);
  if (found.error == 0) last = FoundProgram{program, session.state(), found};
  return found;
}

}  // namespace

LoadCheck checkLoadable(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) {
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
  const dosfs::FileIdentity identity = dosfs::identityOf(info);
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
  const std::size_t got = hostio::readUpTo(fd.get(), header.data(), header.size(), error);
  if (error != 0) return {pc::dosError::readFault, error, identity};
  if (!loadableHeader(header.data(), got)) return {pc::dosError::badFormat, 0, identity};
  return {0, 0, identity};
}

ChildRun spawnChild(const std::string& hostPath, const std::vector<std::string>& arguments,
                    const std::string& hostDirectory) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostPath.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addchdir_np(&actions, hostDirectory.c_str());
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  ChildRun run;
  {
    const InterruptsIgnored interrupts;
    pid_t child = 0;
    const int error =
        ::posix_spawn(&child, hostPath.c_str(), &actions, &attributes, argv.data(), environ);
    if (error != 0) {
      run.error = spawnError(error);
    } else {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
          run.error = pc::dosError::accessDenied;
          break;
        }
      }
      if (run.error == 0) {
        if (WIFEXITED(status)) {
          run.exitStatus = WEXITSTATUS(status);
          if (run.exitStatus == 127) run.error = pc::dosError::accessDenied;
        } else if (WIFSIGNALED(status)) {
          run.signal = WTERMSIG(status);
          run.exitStatus = 128 + run.signal;
        }
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

std::uint16_t execChild(const pc::Bytes& program, const pc::Bytes& commandTail,
                        ChildTerminal& terminal, pc::CriticalErrorHandler* critical,
                        pc::ChildReturn* returned) {
  dosfs::DriveSession& session = dosfs::DriveSession::active();
  ProgramLookup found = findProgramRemembered(session, program);
  while (dosfs::isDiskFault(found.error)) {
    if (critical == nullptr) return pc::dosError::failedOnCritical;
    // Finding a program reads its file: an I/O error is a read fault, not a general one.
    const auto code =
        dosfs::criticalCodeFor(found.error, found.hostError, pc::criticalCode::readFault);
    if (critical->onCriticalError(dosfs::diskCriticalError(code, found.drive)) !=
        pc::CriticalAction::Retry) {
      return pc::dosError::failedOnCritical;
    }
    found = findProgram(session, program);
  }
  if (found.error != 0) return found.error;
  const std::string directory = session.currentHostDirectory();
  if (!hostio::isDirectory(directory)) return pc::dosError::pathNotFound;

  // The tail's text: the counted bytes after the length byte, without the CR.
  std::vector<std::string> arguments;
  if (!commandTail.empty()) {
    const std::size_t length =
        std::min<std::size_t>(pc::byteAt(commandTail, 0), commandTail.size() - 1);
    if (length > 0) arguments.push_back(commandTail.substr(1, length));
  }

  ChildRun run;
  {
    const TerminalLoan loan(terminal);
    run = spawnChild(found.hostPath, arguments, directory);
  }
  session.reload();
  if (run.error == 0 && returned != nullptr) {
    *returned = run.signal != 0 ? pc::ChildReturn{0, run.signal}
                                : pc::ChildReturn{static_cast<std::uint8_t>(run.exitStatus), 0};
  }
  return run.error;
}

}  // namespace dosexec
