#pragma once
// DOS services as the two programs use them. Errors are DOS error numbers
// (pc::dosError), never errno.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/Types.h"

namespace pc {

struct DosVersion {
  int major = 5;
  int minor = 0;
};

// Device information of a standard handle (IOCTL function 0).
struct DeviceInfo {
  bool isDevice = true;
  bool consoleInput = true;
  bool consoleOutput = true;
};

// What the system passes to the critical-error handler.
struct CriticalError {
  std::uint8_t code = 0;  // low byte of DI: 0 write-protect, 2 not ready, ...
  bool diskError = true;  // AH bit 7 clear
  std::uint16_t deviceAttributes = 0;
  std::uint8_t drive = 0;  // 0 = A:
};

enum class CriticalAction : std::uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

// The critical-error interrupt (24h). Called inside the failing system call.
class CriticalErrorHandler {
 public:
  virtual ~CriticalErrorHandler() = default;
  virtual CriticalAction onCriticalError(const CriticalError& error) = 0;
};

// The Ctrl-C interrupt (23h), called when the system's break checking notices a break.
class CtrlCHandler {
 public:
  virtual ~CtrlCHandler() = default;
  virtual void onCtrlC() = 0;
};

// The result of a memory request: error 0 and a segment, or an error and the
// largest block the system could give (in paragraphs).
struct MemoryResult {
  std::uint16_t error = 0;
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
};

// How the last child program ended (function 4Dh, get return code).
struct ChildReturn {
  std::uint8_t code = 0;  // the exit code it handed to the system
  int signal = 0;         // not 0: the host killed it with this signal; code is then 0
  bool failed() const { return code != 0 || signal != 0; }
};

struct FileResult {
  std::uint16_t error = 0;
  std::uint16_t value = 0;  // the handle for open, the byte count for read
};

class Dos {
 public:
  virtual ~Dos() = default;

  virtual DosVersion version() = 0;
  // The environment block's entries ("NAME=value") in stored order.
  virtual std::vector<Bytes> environment() = 0;

  // Loads and runs program with the command tail (length byte, text, CR) and a copy
  // of the environment; returns when it has ended. Result: 0, or the DOS error that
  // kept it from starting. Disk faults while loading go to the critical-error handler.
  virtual std::uint16_t exec(const Bytes& program, const Bytes& commandTail) = 0;
  // How the child that the last successful exec ran ended.
  virtual ChildReturn childReturn() = 0;

  // Memory blocks, in paragraphs of 16 bytes.
  virtual std::uint16_t programSegment() = 0;  // the program's own block
  virtual MemoryResult resizeBlock(std::uint16_t segment, std::uint16_t paragraphs) = 0;
  virtual MemoryResult allocate(std::uint16_t paragraphs) = 0;
  virtual std::uint16_t freeBlock(std::uint16_t segment) = 0;
  virtual std::uint16_t blockSize(std::uint16_t segment) = 0;

  virtual bool breakChecking() = 0;
  virtual void setBreakChecking(bool on) = 0;
  // nullptr stands for the system's own handler.
  virtual CriticalErrorHandler* exchangeCriticalHandler(CriticalErrorHandler* handler) = 0;
  virtual CtrlCHandler* exchangeCtrlCHandler(CtrlCHandler* handler) = 0;
  virtual std::uint16_t extendedError() = 0;
  virtual void diskReset() = 0;

  // Handles 0 (standard input) and 1 (standard output).
  virtual DeviceInfo deviceInfo(int handle) = 0;
  // Direct console output (function 06h): writes to standard output, following its
  // redirection; on the console it is teletype output at the cursor. Result: 0 or a
  // DOS error.
  virtual std::uint16_t directConsoleOutput(std::uint8_t byte) = 0;
  // Standard input byte by byte; nullopt at its end.
  virtual std::optional<std::uint8_t> readStandardInput() = 0;
  virtual std::uint16_t writeStandardOutput(BytesView bytes) = 0;

  // Files (read-only use by the ad viewer). The name is a DOS path.
  virtual FileResult openFile(const Bytes& name) = 0;
  virtual FileResult readFile(std::uint16_t handle, std::uint8_t* buffer, std::size_t count) = 0;
  virtual std::uint16_t closeFile(std::uint16_t handle) = 0;

  // Ends the program with the exit code; unwinds to the caller of the program.
  [[noreturn]] virtual void terminate(std::uint8_t exitCode) = 0;
};

}  // namespace pc
