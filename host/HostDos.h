#pragma once
// DOS services on the host: the process environment, memory bookkeeping, the
// standard handles (the console when they are the controlling terminal), read-only
// files found through the drives, and child programs through an exec function.

#include <functional>
#include <map>
#include <string>

#include "dosexec/ChildTerminal.h"
#include "dosfs/DosPathResolve.h"
#include "host/RunLog.h"
#include "hostio/Fd.h"
#include "pc/Display.h"
#include "pc/Dos.h"
#include "pc/Keyboard.h"
#include "pc/MemoryArena.h"

namespace pc::host {

// Starts a child (dosexec::ChildStart on the real machine) and notes how it ended in returned.
using ExecFunction = std::function<std::uint16_t(
    const Bytes& program, const Bytes& commandTail, dosexec::ChildTerminal& terminal,
    CriticalErrorHandler* critical, ChildReturn* returned)>;

// Finds the host file a DOS path names (the drive session's resolve on the real
// machine).
using PathResolver = std::function<dosfs::ResolvedPath(BytesView dosPath)>;

// Sleeps until fd is readable, delivering the keys that arrive meanwhile (the input
// wait on the real machine). True when a Ctrl-Break came while it slept.
using ReadableWait = std::function<bool(int fd)>;

struct HostDosSetup {
  int terminalFd = -1;  // the controlling terminal; -1: none, no handle is the console
  int standardInput = 0;
  int standardOutput = 1;
  // None: a plain poll() on the file, which no key ends.
  ReadableWait waitReadable{};
  // Where each child's command line and end are recorded (none: nowhere).
  RunLog* log = nullptr;
};

class HostDos : public Dos {
 public:
  // Pre: display, keyboard and terminal outlive the Dos.
  HostDos(Display& display, Keyboard& keyboard, dosexec::ChildTerminal& terminal, ExecFunction exec,
          PathResolver resolve, HostDosSetup setup = {});
  ~HostDos() override;
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;

  DosVersion version() override { return {5, 0}; }
  std::vector<Bytes> environment() override;
  std::uint16_t exec(const Bytes& program, const Bytes& commandTail) override;
  ChildReturn childReturn() override { return childReturn_; }
  std::uint16_t programSegment() override { return arena_.programSegment(); }
  MemoryResult resizeBlock(std::uint16_t segment, std::uint16_t paragraphs) override {
    return arena_.resize(segment, paragraphs);
  }
  MemoryResult allocate(std::uint16_t paragraphs) override { return arena_.allocate(paragraphs); }
  std::uint16_t freeBlock(std::uint16_t segment) override { return arena_.free(segment); }
  std::uint16_t blockSize(std::uint16_t segment) override { return arena_.size(segment); }
  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override { breakChecking_ = on; }
  CriticalErrorHandler* exchangeCriticalHandler(CriticalErrorHandler* handler) override;
  CtrlCHandler* exchangeCtrlCHandler(CtrlCHandler* handler) override;
  std::uint16_t extendedError() override { return extendedError_; }
  // Nothing is held back on the host: its writes reach the file system at once.
  void diskReset() override {}
  DeviceInfo deviceInfo(int handle) override;
  std::uint16_t directConsoleOutput(std::uint8_t byte) override;
  std::optional<std::uint8_t> readStandardInput() override;
  std::uint16_t writeStandardOutput(BytesView bytes) override;
  FileResult openFile(const Bytes& name) override;
  // A file that has nothing yet (a FIFO, a device) is waited for; a Ctrl-Break
  // during that wait is noticed as the system's break checking notices one: the
  // Ctrl-C handler runs (with none installed the program ends with 255), and when it
  // returns the read goes on. What arrived before the wait is returned at once.
  FileResult readFile(std::uint16_t handle, std::uint8_t* buffer, std::size_t count) override;
  std::uint16_t closeFile(std::uint16_t handle) override;
  // Flushes the display, then leaves the program.
  [[noreturn]] void terminate(std::uint8_t exitCode) override;

  // A device or disk fault, through the installed critical-error handler; with the
  // system's own handler in place the answer is Fail (there is nobody to ask).
  CriticalAction raiseCritical(const CriticalError& error);

 private:
  // A file fault: critical for device and I/O faults, else the DOS error. Result: the
  // error to return, or none when the handler asked for a retry.
  std::optional<std::uint16_t> fault(int errnum, char drive);
  // A critical disk error with code on drive; the same result.
  std::optional<std::uint16_t> diskFault(std::uint8_t code, char drive);
  bool isConsole(int fd) const;
  // Sleeps until fd is readable; then a Ctrl-Break that came meanwhile is noticed.
  void awaitFile(int fd);

  Display& display_;
  Keyboard& keyboard_;
  dosexec::ChildTerminal& terminal_;
  ExecFunction exec_;
  PathResolver resolve_;
  HostDosSetup setup_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  MemoryArena arena_;
  bool breakChecking_ = false;
  CriticalErrorHandler* critical_ = nullptr;
  CtrlCHandler* ctrlC_ = nullptr;
  std::uint16_t extendedError_ = 0;
  ChildReturn childReturn_;
  struct OpenFile {
    hostio::Fd fd;
    char drive;
  };
  std::map<std::uint16_t, OpenFile> files_;  // by DOS handle
};

}  // namespace pc::host
