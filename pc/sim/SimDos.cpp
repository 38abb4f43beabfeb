/*
 * Answers DOS calls from scripted state: a test fills the public fields with files, child
 * programs, faults and redirections, and other fields and the log record what the program did.
 * Critical errors from exec, openFile, readFile and diskReset all pass through raiseCritical,
 * which asks the installed handler and keeps its answer. Console text reaches the display through
 * teletype unless standard output is redirected. Open handles point straight into the files map,
 * so an entry must stay there while a handle to it is open.
 */
#include "pc/sim/SimDos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "pc/Machine.h"
#include "pc/Teletype.h"
#include "pc/sim/EventLog.h"
#include "pc/sim/SimDisplay.h"
#include "pc/sim/SimKeyboard.h"

namespace pc::sim {
namespace {

Bytes upper(Bytes s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

}  // namespace

SimDos::SimDos(EventLog& log, SimDisplay& display, SimKeyboard& keyboard)
    : log_(log), console_(&display), keyboard_(keyboard) {}

std::uint16_t SimDos::exec(const Bytes& program, const Bytes& commandTail) {
  log_.add("dos.exec");
  // The child is handed the keyboard with what has arrived delivered to the handler
  // installed now, as the host hands its terminal over.
  keyboard_.deliverArrived();
  // Recorded before the faults are tried, so commands also holds the attempts that failed.
  commands.push_back({program, commandTail});
  if (execCritical) {
    // Only Fail ends the call here; after another answer execError and the lookup still decide.
    // execCritical stays set and is raised again by the next exec.
    CriticalAction a = raiseCritical(*execCritical);
    if (a == CriticalAction::Fail) return dosError::failedOnCritical;
  }
  if (execError != 0) return execError;
  Bytes full = upper(program);
  // A path without a drive gets the current one: with currentDrive 'C', \dos\more.com becomes
  // C:\DOS\MORE.COM, the form of the keys in programs.
  if (full.size() < 2 || full[1] != ':') full = Bytes(1, currentDrive) + ":" + full;
  auto it = programs.find(full);
  if (it == programs.end()) return dosError::fileNotFound;
  // Cleared so that a child which sets nothing does not seem to end as the one before it did.
  returned = {};
  it->second(commandTail);
  return 0;
}

MemoryResult SimDos::resizeBlock(std::uint16_t segment, std::uint16_t paragraphs) {
  log_.add("dos.resize " + hex(paragraphs));
  // Each call uses up one entry, and 0 lets that call through: {0, 8} lets the first resize reach
  // the arena and fails the second with 8.
  if (!resizeFaults.empty()) {
    std::uint16_t e = resizeFaults.front();
    resizeFaults.pop_front();
    if (e != 0) return {e, 0, 0};
  }
  return arena_.resize(segment, paragraphs);
}

MemoryResult SimDos::allocate(std::uint16_t paragraphs) {
  log_.add("dos.allocate " + hex(paragraphs));
  if (!allocateFaults.empty()) {
    std::uint16_t e = allocateFaults.front();
    allocateFaults.pop_front();
    if (e != 0) return {e, 0, 0};
  }
  return arena_.allocate(paragraphs);
}

std::uint16_t SimDos::freeBlock(std::uint16_t segment) {
  log_.add("dos.free");
  if (!freeFaults.empty()) {
    std::uint16_t e = freeFaults.front();
    freeFaults.pop_front();
    if (e != 0) return e;
  }
  return arena_.free(segment);
}

void SimDos::setBreakChecking(bool on) {
  breakChecking_ = on;
  log_.add(on ? "dos.breakcheck on" : "dos.breakcheck off");
}

CriticalErrorHandler* SimDos::exchangeCriticalHandler(CriticalErrorHandler* handler) {
  CriticalErrorHandler* previous = critical_;
  critical_ = handler;
  log_.add(handler == nullptr ? "dos.critical system" : "dos.critical program");
  return previous;
}

CtrlCHandler* SimDos::exchangeCtrlCHandler(CtrlCHandler* handler) {
  CtrlCHandler* previous = ctrlC_;
  ctrlC_ = handler;
  log_.add(handler == nullptr ? "dos.ctrlc system" : "dos.ctrlc program");
  return previous;
}

void SimDos::diskReset() {
  ++diskResets;
  log_.add("dos.diskreset");
  if (criticalOnReset) {
    CriticalError e = *criticalOnReset;
    // Cleared before the handler runs, so the error is raised once even if the handler resets the
    // disk itself.
    criticalOnReset.reset();
    raiseCritical(e);
  }
}

CriticalAction SimDos::raiseCritical(const CriticalError& error) {
  if (critical_ == nullptr) {
    // With no program handler there is nobody to ask for an answer, so the run stops here.
    throw std::logic_error("critical error with the system's handler in place");
  }
  log_.add("dos.criticalerror " + std::to_string(error.code));
  CriticalAction a = critical_->onCriticalError(error);
  criticalAnswers.push_back(a);
  return a;
}

DeviceInfo SimDos::deviceInfo(int handle) {
  // Having standardInput set is what redirects handle 0, even when it holds no bytes; other
  // handles follow the output flag.
  bool redirected = handle == 0 ? standardInput.has_value() : standardOutputRedirected;
  if (redirected) return DeviceInfo{false, false, false};
  return DeviceInfo{true, handle == 0, handle == 1};
}

std::uint16_t SimDos::directConsoleOutput(std::uint8_t byte) {
  if (!standardOutputRedirected) {
    teletype(*console_, byte);
    return 0;
  }
  // Redirected bytes take the common path, where standardOutputError can refuse them; the console
  // path above does not look at it.
  return writeStandardOutput(BytesView(reinterpret_cast<const char*>(&byte), 1));
}

std::optional<std::uint8_t> SimDos::readStandardInput() {
  // Only the low byte of the key word is returned. With no key left to deliver, readKey throws
  // instead of returning.
  if (!standardInput) return static_cast<std::uint8_t>(keyboard_.readKey() & 0xFF);
  if (inputOffset_ >= standardInput->size()) return std::nullopt;
  return byteAt(*standardInput, inputOffset_++);
}

std::uint16_t SimDos::writeStandardOutput(BytesView bytes) {
  if (standardOutputError != 0) return standardOutputError;
  if (!standardOutputRedirected) {
    for (std::size_t i = 0; i < bytes.size(); ++i) teletype(*console_, byteAt(bytes, i));
    return 0;
  }
  standardOutput.append(bytes);
  return 0;
}

FileResult SimDos::openFile(const Bytes& name) {
  log_.add("dos.open " + name);
  auto it = files.find(name);
  if (it == files.end()) {
    // The exact name wins; failing that, the first entry in map order that differs only in case is
    // taken.
    it = std::find_if(files.begin(), files.end(),
                      [&](const auto& f) { return upper(f.first) == upper(name); });
  }
  if (it == files.end()) return {dosError::fileNotFound, 0};
  if (it->second.openCritical) {
    // The answer is recorded but does not change the outcome: the open fails in either case.
    raiseCritical(*it->second.openCritical);
    return {dosError::failedOnCritical, 0};
  }
  if (it->second.openError != 0) return {it->second.openError, 0};
  // Numbers count up from 5, and closing a file does not give its number back.
  std::uint16_t h = nextHandle_++;
  handles_[h] = Open{&it->second, 0};
  ++openFiles;
  return {0, h};
}

FileResult SimDos::readFile(std::uint16_t handle, std::uint8_t* buffer, std::size_t count) {
  readSizes.push_back(count);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {dosError::invalidHandle, 0};
  Open& o = it->second;
  const std::size_t size = o.file->bytes.size() + o.file->zeroTail;
  // Capping the offset at size keeps the unsigned subtraction from wrapping. With 10 bytes, a
  // zeroTail of 5 and offset 12, a request for 100 gives 3; at the end it gives 0.
  std::size_t n = std::min(count, size - std::min(o.offset, size));
  // A read may end exactly at the error offset but not pass it. With the error at 100 and the file
  // at 90, reading 10 works; reading 11 fails as a whole, leaving buffer and offset untouched.
  if (o.file->readErrorAtOffset && o.offset + n > *o.file->readErrorAtOffset) {
    if (o.file->readCritical) {
      raiseCritical(*o.file->readCritical);
      return {dosError::failedOnCritical, 0};
    }
    return {o.file->readError, 0};
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = o.offset + i;
    buffer[i] = at < o.file->bytes.size() ? static_cast<std::uint8_t>(o.file->bytes[at]) : 0;
  }
  o.offset += n;
  return {0, static_cast<std::uint16_t>(n)};
}

std::uint16_t SimDos::closeFile(std::uint16_t handle) {
  log_.add("dos.close");
  auto it = handles_.find(handle);
  if (it == handles_.end()) return dosError::invalidHandle;
  // Fetched before erase makes the iterator invalid. The handle is gone even when an error is
  // returned.
  std::uint16_t e = it->second.file->closeError;
  handles_.erase(it);
  --openFiles;
  return e;
}

void SimDos::terminate(std::uint8_t code) {
  log_.add("dos.terminate " + std::to_string(code));
  // Set first, because control does not come back from leaveProgram.
  exitCode = code;
  leaveProgram(code);
}

}  // namespace pc::sim
