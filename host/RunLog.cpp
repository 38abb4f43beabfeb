/*
 * Turns the events of a run into prefixed text lines appended to one file. Command output is
 * collected first and goes out as its lines end, while the other events are written at once.
 * Everything passes through one write method, which keeps the first error; from then on later
 * calls write nothing.
 */
#include "host/RunLog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "host/FatalRecord.h"
#include "host/LocalTimestamp.h"
#include "host/RaisedSignalHeld.h"
#include "host/SafeWrite.h"
#include "hostio/AppendFile.h"

namespace pc::host {
namespace {

hostio::Fd openLog(const std::string& file) {
  hostio::Fd fd = hostio::openForAppending(file, 0666);
  if (!fd.valid()) {
    throw RunLogError("cannot open the log " + file + " for appending: " + std::strerror(errno));
  }
  return fd;
}

// The names of the DOS errors that keep a program from starting.
const char* startErrorName(std::uint16_t error) {
  switch (error) {
    case dosError::fileNotFound:
      return "file not found";
    case dosError::pathNotFound:
      return "path not found";
    case dosError::accessDenied:
      return "access denied";
    case dosError::notEnoughMemory:
      return "not enough memory";
    case dosError::badFormat:
      return "not a program";
    case dosError::failedOnCritical:
      return "disk fault";
    default:
      return "error";
  }
}

}  // namespace

std::optional<RunLog> RunLog::fromEnvironment(const std::string& program) {
  const char* file = std::getenv("KVDOS_LOG");
  if (file == nullptr || *file == '\0') return std::nullopt;
  return RunLog(file, program, TerminalCharset::fromEnvironment());
}

// Members are initialized in the order of their declaration: fd_ must be open before it is checked
// for SIGPIPE, and charset_ set before output_ depends on its kind. tzset is called because
// localtime_r need not read TZ itself.
RunLog::RunLog(const std::string& file, std::string program, TerminalCharset charset, Clock clock)
    : file_(file),
      program_(std::move(program)),
      charset_(std::move(charset)),
      clock_(std::move(clock)),
      fd_(openLog(file)),
      mayRaiseSigpipe_(mayRaiseSigpipe(fd_.get())),
      pid_(static_cast<long>(::getpid())),
      output_(charset_.kind() == TerminalCharset::Kind::Utf8) {
  ::tzset();
}

void RunLog::programStarted() {
  write("start");
}

void RunLog::armForFatalSignals() {
  if (writeError_ != 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Name, process number and offset are prepared now, because localtime_r and string allocation
  // are not async-signal-safe.
  armFatalRecord(fd_.get(), program_ + '[' + std::to_string(pid_) + ']', local.tm_gmtoff);
  armed_ = true;
}

void RunLog::commandStarted(const Bytes& program, const Bytes& commandTail) {
  std::string line = "run ";
  for (const char c : program) line += charset_.glyph(static_cast<std::uint8_t>(c));
  // The tail's counted characters, without the length byte and the carriage return.
  const std::size_t counted =
      commandTail.empty() ? 0
                          : std::min<std::size_t>(byteAt(commandTail, 0), commandTail.size() - 1);
  if (counted > 0) line += ' ';
  // Index 0 is the length byte, so the text begins at 1. In a 5-byte tail a length byte of 3 gives
  // 3 characters, while one of 200 is cut to the 4 bytes that follow it.
  for (std::size_t i = 1; i <= counted; ++i) line += charset_.glyph(byteAt(commandTail, i));
  write(line);
}

void RunLog::commandOutput(const char* bytes, std::size_t size) {
  output_.feed(bytes, size);
  writeOutput();
}

void RunLog::writeOutput() {
  std::vector<std::string> lines = output_.takeLines();
  if (lines.empty()) return;
  // The bar sets command text apart from the record's own lines; an empty line gets it without the
  // blank, so no trailing space is left.
  for (std::string& line : lines) line.insert(0, line.empty() ? "|" : "| ");
  write(lines);
}

void RunLog::commandEnded(std::uint16_t error, const ChildReturn& returned) {
  // A last line that was never ended is still held in output_; finishing it here puts it ahead of
  // the status line.
  output_.finish();
  writeOutput();
  if (error != 0) {
    write("not started: DOS error " + std::to_string(error) + " (" + startErrorName(error) + ")");
  } else if (returned.signal != 0) {
    write("ended by signal " + std::to_string(returned.signal) + " (" +
          ::strsignal(returned.signal) + ")");
  } else {
    write("exit status " + std::to_string(returned.code));
  }
}

void RunLog::commandAbandoned() {
  output_.finish();
  writeOutput();
  write("not started: the program ended meanwhile");
}

void RunLog::programEnded(int exitCode, const std::string& reason) {
  write("end, exit status " + std::to_string(exitCode) + (reason.empty() ? "" : ": " + reason));
}

std::string RunLog::incompleteNote() const {
  return "the log " + file_ + " is incomplete: " + std::strerror(writeError_);
}

void RunLog::write(const std::vector<std::string>& lines) {
  if (writeError_ != 0) return;
  // The clock is read once for the batch, so its lines carry the same time.
  const std::string prefix =
      localTimestamp(clock_()) + ' ' + program_ + '[' + std::to_string(pid_) + "] ";
  std::string text;
  for (const std::string& line : lines) text += prefix + line + '\n';
  const RaisedSignalHeld held(SIGXFSZ);
  writeError_ = writeAll(fd_.get(), text.data(), text.size(), mayRaiseSigpipe_);
  // Otherwise a fatal signal could still add its line to a record that has broken off.
  if (writeError_ != 0 && armed_) disarmFatalRecord();
}

}  // namespace pc::host
