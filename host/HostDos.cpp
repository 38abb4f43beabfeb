/*
 * Carries out DOS calls with host system calls. Standard input and output go through the keyboard
 * and display when they are the controlling terminal, and straight to their descriptors otherwise.
 * Files live in a table from DOS handle to host descriptor and drive letter. Host failures are
 * turned into DOS errors in one place, where device and disk faults first pass through the
 * installed critical-error handler; its Retry comes back as an empty optional, on which opening
 * and reading loop. The latest failure is kept for the extended-error query.
 */
#include "host/HostDos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dosfs/DiskFault.h"
#include "host/ErrnoToDos.h"
#include "host/SafeWrite.h"
#include "pc/Machine.h"
#include "pc/Teletype.h"

extern char** environ;

namespace pc::host {
namespace {

// With the limit below, files get handles 5 to 19; 0 to 4 are the standard ones.
constexpr std::uint16_t firstFileHandle = 5;
// DOS's default FILES=20, less the five standard handles.
constexpr std::size_t maxOpenFiles = 15;

}  // namespace

// The two console flags are computed by isConsole(), which reads setup_, so setup_ must stay
// declared before them in the class.
HostDos::HostDos(Display& display, Keyboard& keyboard, dosexec::ChildTerminal& terminal,
                 ExecFunction exec, PathResolver resolve, HostDosSetup setup)
    : display_(display),
      keyboard_(keyboard),
      terminal_(terminal),
      exec_(std::move(exec)),
      resolve_(std::move(resolve)),
      setup_(std::move(setup)),
      inputIsConsole_(isConsole(setup_.standardInput)),
      outputIsConsole_(isConsole(setup_.standardOutput)) {}

HostDos::~HostDos() = default;

bool HostDos::isConsole(int fd) const {
  // /dev/tty itself stands for the generic device, so device numbers cannot be
  // compared: tcgetsid succeeds only on the caller's controlling terminal.
  return setup_.terminalFd >= 0 && ::isatty(fd) && ::tcgetsid(fd) != -1;
}

std::vector<Bytes> HostDos::environment() {
  std::vector<Bytes> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

// The log sees each start closed by either an end or an abandonment. The child's return is stored
// only when the start succeeded, so a failed exec leaves the previous child's result readable.
std::uint16_t HostDos::exec(const Bytes& program, const Bytes& commandTail) {
  RunLog* log = setup_.log;
  if (log != nullptr) log->commandStarted(program, commandTail);
  ChildReturn returned;
  std::uint16_t error = 0;
  try {
    error = exec_(program, commandTail, terminal_, critical_, &returned);
  } catch (...) {
    // The critical-error handler ended the program while the child was looked for.
    if (log != nullptr) log->commandAbandoned();
    throw;
  }
  if (log != nullptr) log->commandEnded(error, returned);
  if (error == 0) childReturn_ = returned;
  return error;
}

// Hands back the previous handler so that the caller can reinstall it later; null means none is
// installed.
CriticalErrorHandler* HostDos::exchangeCriticalHandler(CriticalErrorHandler* handler) {
  return std::exchange(critical_, handler);
}

CtrlCHandler* HostDos::exchangeCtrlCHandler(CtrlCHandler* handler) {
  return std::exchange(ctrlC_, handler);
}

CriticalAction HostDos::raiseCritical(const CriticalError& error) {
  // Set before the handler runs, so the handler can already query the extended error.
  extendedError_ = static_cast<std::uint16_t>(dosError::criticalBase + error.code);
  if (critical_ == nullptr) return CriticalAction::Fail;
  return critical_->onCriticalError(error);
}

std::optional<std::uint16_t> HostDos::diskFault(std::uint8_t code, char drive) {
  if (raiseCritical(dosfs::diskCriticalError(code, drive)) == CriticalAction::Retry) {
    return std::nullopt;
  }
  // Fail, and Ignore or Abort from a handler that returns at all: the call fails.
  return dosError::failedOnCritical;
}

std::optional<std::uint16_t> HostDos::fault(int errnum, char drive) {
  // Only errors with a critical code reach the handler. The others are translated directly and
  // never yield the empty result that means retry.
  if (auto code = dosfs::criticalCodeFor(errnum)) return diskFault(*code, drive);
  extendedError_ = dosErrorFor(errnum);
  return extendedError_;
}

DeviceInfo HostDos::deviceInfo(int handle) {
  // Handles 0 and 1 are mapped to the descriptors from the setup, and their console state was
  // settled at construction. A descriptor that cannot be examined, or is not a character device,
  // is reported as no device.
  int fd = handle == 0 ? setup_.standardInput : handle == 1 ? setup_.standardOutput : handle;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return DeviceInfo{false, false, false};
  bool console = handle == 0 ? inputIsConsole_ : handle == 1 ? outputIsConsole_ : isConsole(fd);
  return DeviceInfo{true, console, console};
}

// Goes the way of standard output, so a redirected output receives the byte too.
std::uint16_t HostDos::directConsoleOutput(std::uint8_t byte) {
  char c = static_cast<char>(byte);
  return writeStandardOutput(BytesView(&c, 1));
}

std::uint16_t HostDos::writeStandardOutput(BytesView bytes) {
  if (outputIsConsole_) {
    for (std::size_t i = 0; i < bytes.size(); ++i) teletype(display_, byteAt(bytes, i));
    return 0;
  }
  // The screen first, so that what the program wrote before stays in order with this.
  display_.flush();
  int e = writeAll(setup_.standardOutput, bytes.data(), bytes.size());
  if (e == 0) return 0;
  extendedError_ = e == EBADF ? dosError::invalidHandle : dosError::writeFault;
  return extendedError_;
}

// An empty result means end of input or a read error; the two are not told apart.
std::optional<std::uint8_t> HostDos::readStandardInput() {
  if (inputIsConsole_) return static_cast<std::uint8_t>(keyboard_.readKey() & 0xFF);
  // The read below may block, so pending screen output has to be visible first.
  display_.flush();
  for (;;) {
    std::uint8_t b = 0;
    ssize_t n = ::read(setup_.standardInput, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    // The descriptor may have been set non-blocking by whoever shares it; poll() then does the
    // waiting instead of a busy loop.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{setup_.standardInput, POLLIN, 0};
      ::poll(&pfd, 1, -1);
      continue;
    }
    return std::nullopt;
  }
}

// Each pass resolves the name afresh, so a Retry from the critical-error handler repeats the whole
// lookup and not just the open. Path errors are reported before the limit on open files is
// checked.
FileResult HostDos::openFile(const Bytes& name) {
  for (;;) {
    dosfs::ResolvedPath found = resolve_(name);
    if (dosfs::isDiskFault(found.error)) {
      const auto code = dosfs::criticalCodeFor(found.error, found.hostError);
      if (auto e = diskFault(code, found.drive)) return {*e, 0};
      continue;
    }
    if (!found.placeable()) {
      extendedError_ = found.error;
      return {found.error, 0};
    }
    if (files_.size() >= maxOpenFiles) {
      extendedError_ = dosError::tooManyOpenFiles;
      return {extendedError_, 0};
    }
    // Non-blocking, so that a FIFO without a writer cannot hang the open, and a read
    // with nothing there waits where keys are still seen.
    hostio::Fd fd(::open(found.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
      if (auto e = fault(errno, found.drive)) return {*e, 0};
      continue;
    }
    struct stat st {};
    // Opening a directory read-only succeeds on the host, so it has to be refused here.
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
      extendedError_ = dosError::accessDenied;
      return {extendedError_, 0};
    }
    // Takes the lowest free handle: with 5, 6 and 8 open the next file gets 7. The limit checked
    // above keeps the search short.
    std::uint16_t handle = firstFileHandle;
    while (files_.count(handle) != 0) ++handle;
    files_[handle] = OpenFile{std::move(fd), found.drive};
    return {0, handle};
  }
}

FileResult HostDos::readFile(std::uint16_t handle, std::uint8_t* buffer, std::size_t count) {
  auto it = files_.find(handle);
  if (it == files_.end()) {
    extendedError_ = dosError::invalidHandle;
    return {extendedError_, 0};
  }
  // The result carries the count in 16 bits, so a larger request is cut to 65535 bytes.
  count = std::min<std::size_t>(count, 0xFFFF);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(it->second.fd.get(), buffer + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Waits only while nothing has been read: if 10 of 100 bytes are there and the file then has
      // no more for now, the call returns 10. End of file also returns what was gathered, possibly
      // 0.
      if (done > 0) break;
      awaitFile(it->second.fd.get());
      continue;
    }
    // A Retry falls through to the loop, which continues at the same offset with the bytes read so
    // far kept. Any other answer reports the error with a count of 0.
    if (auto e = fault(errno, it->second.drive)) return {*e, 0};
  }
  return {0, static_cast<std::uint16_t>(done)};
}

void HostDos::awaitFile(int fd) {
  if (!setup_.waitReadable) {
    pollfd pfd{fd, POLLIN, 0};
    ::poll(&pfd, 1, -1);
    return;
  }
  // False means that no Ctrl-Break came, and the caller simply reads again.
  if (!setup_.waitReadable(fd)) return;
  // terminate() does not return, so the handler is known to be set on the next line. If that
  // handler returns, the read is tried again.
  if (ctrlC_ == nullptr) terminate(255);
  ctrlC_->onCtrlC();
}

std::uint16_t HostDos::closeFile(std::uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) {
    extendedError_ = dosError::invalidHandle;
    return extendedError_;
  }
  // The entry leaves the table before the close, so the DOS handle is free for reuse whatever the
  // close reports; the drive letter is kept for the fault.
  OpenFile file = std::move(it->second);
  files_.erase(it);
  const int e = file.fd.close();
  // An interrupted close counts as done, because Linux has released the descriptor by then and
  // closing it again could hit an unrelated file.
  if (e == 0 || e == EINTR) return 0;
  // The descriptor is gone whatever the handler answers: a retry cannot help.
  std::optional<std::uint16_t> error = fault(e, file.drive);
  return error ? *error : dosError::failedOnCritical;
}

void HostDos::terminate(std::uint8_t exitCode) {
  display_.flush();
  leaveProgram(exitCode);
}

}  // namespace pc::host
