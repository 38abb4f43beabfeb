#pragma once
// The record of a run that a program appends to the file KVDOS_LOG names: its start,
// each command line it has the interpreter carry out with how that ended and the
// text the command wrote, and its end. Every line begins with the local time, the
// program's name and its process number, so that runs appending to one file can
// be told apart; each write is of whole lines, on a file opened for appending, so
// that they interleave by lines. A line is written as soon as it is known. After a
// write fails (a full disk) nothing more is written and the record is incomplete;
// the run itself goes on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/CommandText.h"
#include "host/TerminalCharset.h"
#include "hostio/Fd.h"
#include "pc/Dos.h"

namespace pc::host {

// The file could not be opened for appending; what() names it and the reason.
struct RunLogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class RunLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The record KVDOS_LOG asks for, or none when it is unset or empty. Throws
  // RunLogError when the file cannot be opened.
  static std::optional<RunLog> fromEnvironment(const std::string& program);

  // Opens file for appending, creating it when missing; it is not inherited by
  // the commands. charset: how the terminal's, and so the record's, characters are
  // encoded. Throws RunLogError.
  RunLog(const std::string& file, std::string program, TerminalCharset charset,
         Clock clock = std::chrono::system_clock::now);

  void programStarted();
  // program and commandTail as handed to the system's load-and-execute (code page
  // 437; the tail with its length byte and carriage return).
  void commandStarted(const Bytes& program, const Bytes& commandTail);
  // What the command wrote on its terminal, as it comes.
  void commandOutput(const char* bytes, std::size_t size);
  // error: 0 once the command ran, and returned how it ended; else the DOS error
  // that kept it from starting.
  void commandEnded(std::uint16_t error, const ChildReturn& returned);
  // The program ended while the command was being started.
  void commandAbandoned();
  // reason: why it ended other than by its own end (empty: it ended itself).
  void programEnded(int exitCode, const std::string& reason = {});

  // From now on a fatal signal ends the record with a line of its own, until
  // disarmFatalRecord (FatalRecord.h) or a write error.
  void armForFatalSignals();

  // Whether every line has been written.
  bool complete() const { return writeError_ == 0; }
  // What to tell the user when it is not: names the file and the first error.
  std::string incompleteNote() const;

 private:
  // Writes the lines, each after the record's prefix, in one write.
  void write(const std::vector<std::string>& lines);
  void write(const std::string& line) { write(std::vector<std::string>{line}); }
  // The lines of command output ended so far.
  void writeOutput();

  std::string file_;
  std::string program_;
  TerminalCharset charset_;
  Clock clock_;
  hostio::Fd fd_;
  bool mayRaiseSigpipe_ = true;
  long pid_;
  CommandText output_;
  int writeError_ = 0;
  bool armed_ = false;
};

}  // namespace pc::host
