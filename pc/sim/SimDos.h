#pragma once
// A scripted DOS: environment, version, standard handles, drives, child programs,
// files and fault injection for every failure the programs must report.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "pc/Display.h"
#include "pc/Dos.h"
#include "pc/MemoryArena.h"

namespace pc::sim {

class EventLog;
class SimDisplay;
class SimKeyboard;

// A program started by exec: runs in place of the real child, may use the machine.
using Child = std::function<void(const Bytes& commandTail)>;

struct ExecRecord {
  Bytes program;
  Bytes tail;
};

// A file the ad viewer may open, with the faults to meet on the way.
struct SimFile {
  Bytes bytes;
  // That many zero bytes follow bytes, as a device such as /dev/zero gives them.
  std::size_t zeroTail = 0;
  std::uint16_t openError = 0;
  std::optional<std::size_t> readErrorAtOffset;  // a read reaching this offset fails
  std::uint16_t readError = dosError::accessDenied;
  std::optional<CriticalError> readCritical;  // raised instead of readError
  std::optional<CriticalError> openCritical;
  std::uint16_t closeError = 0;
};

class SimDos : public Dos {
 public:
  SimDos(EventLog& log, SimDisplay& display, SimKeyboard& keyboard);
  // Console output (what DOS writes, children's text included) goes to display from
  // now on, for tests that put a wrapper around the simulated display.
  void setConsole(Display& display) { console_ = &display; }

  DosVersion version() override { return version_; }
  std::vector<Bytes> environment() override { return environment_; }
  std::uint16_t exec(const Bytes& program, const Bytes& commandTail) override;
  ChildReturn childReturn() override { return returned; }
  std::uint16_t programSegment() override { return arena_.programSegment(); }
  MemoryResult resizeBlock(std::uint16_t segment, std::uint16_t paragraphs) override;
  MemoryResult allocate(std::uint16_t paragraphs) override;
  std::uint16_t freeBlock(std::uint16_t segment) override;
  std::uint16_t blockSize(std::uint16_t segment) override { return arena_.size(segment); }
  bool breakChecking() override { return breakChecking_; }
  void setBreakChecking(bool on) override;
  CriticalErrorHandler* exchangeCriticalHandler(CriticalErrorHandler* handler) override;
  CtrlCHandler* exchangeCtrlCHandler(CtrlCHandler* handler) override;
  std::uint16_t extendedError() override { return extendedError_; }
  void diskReset() override;
  DeviceInfo deviceInfo(int handle) override;
  std::uint16_t directConsoleOutput(std::uint8_t byte) override;
  std::optional<std::uint8_t> readStandardInput() override;
  std::uint16_t writeStandardOutput(BytesView bytes) override;
  FileResult openFile(const Bytes& name) override;
  FileResult readFile(std::uint16_t handle, std::uint8_t* buffer, std::size_t count) override;
  std::uint16_t closeFile(std::uint16_t handle) override;
  [[noreturn]] void terminate(std::uint8_t exitCode) override;

  // Raises a critical error through the installed handler, as the system does inside
  // a failing call; returns the handler's answer. Pre: a program handler is installed.
  CriticalAction raiseCritical(const CriticalError& error);

  // Script and inspection.
  DosVersion version_{5, 0};
  std::vector<Bytes> environment_{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
  // Children by upper-case full path ("C:\\COMMAND.COM").
  std::map<Bytes, Child> programs;
  std::vector<ExecRecord> commands;
  // How the running child ends: cleared before each child runs, set by the child.
  ChildReturn returned;
  std::uint16_t execError = 0;                // returned instead of running the child
  std::optional<CriticalError> execCritical;  // raised while "loading"
  std::deque<std::uint16_t> resizeFaults;     // errors for the next resize calls (0: none)
  std::deque<std::uint16_t> allocateFaults;
  std::deque<std::uint16_t> freeFaults;
  std::uint16_t extendedError_ = 0;
  std::optional<CriticalError> criticalOnReset;
  std::vector<CriticalAction> criticalAnswers;  // what the handler answered, in order
  char currentDrive = 'C';
  std::map<char, Bytes> currentDirectory;  // per drive, "\\" when absent
  std::optional<Bytes> standardInput;      // set: handle 0 redirected from these bytes
  bool standardOutputRedirected = false;
  Bytes standardOutput;  // what went to a redirected handle 1
  std::uint16_t standardOutputError = 0;
  std::map<Bytes, SimFile> files;
  std::vector<std::size_t> readSizes;  // count of each readFile call
  int diskResets = 0;
  std::optional<int> exitCode;
  int openFiles = 0;

 private:
  EventLog& log_;
  Display* console_;
  SimKeyboard& keyboard_;
  MemoryArena arena_;
  bool breakChecking_ = false;
  CriticalErrorHandler* critical_ = nullptr;
  CtrlCHandler* ctrlC_ = nullptr;
  std::size_t inputOffset_ = 0;
  struct Open {
    SimFile* file;
    std::size_t offset;
  };
  std::map<std::uint16_t, Open> handles_;
  std::uint16_t nextHandle_ = 5;
};

}  // namespace pc::sim
