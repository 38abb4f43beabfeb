#pragma once
// Runs one command line through the system's command interpreter as a child
// process and waits for it. The interpreter's return code is noted, not acted on:
// the lines that failed are reported at the end of the run.

#include "backup/FailedCommands.h"
#include "backup/Site.h"
#include "pc/Machine.h"

namespace backup {

class Console;
class FatalReport;
class SystemTakeover;

class CommandRunner {
 public:
  CommandRunner(pc::Machine& machine, Console& console, FatalReport& fatal,
                SystemTakeover& takeover);

  // Takes the small reserve block the wizard holds at all times outside commands.
  void takeReserve(Site site = Site::current());

  // Pre: line holds at most 255 characters. Does not return when the line is longer
  // than 124 characters or the interpreter cannot be started (the failure report).
  void runCommand(pc::BytesView line, Site site = Site::current());

  // The lines whose interpreter ended with a non-zero return code or by a signal.
  const FailedCommands& failedCommands() const { return failed_; }
  // Whether the last command run failed so.
  bool lastFailed() const { return lastFailed_; }
  // Notes line as a command left out because cause failed.
  void noteNotRun(pc::BytesView line, pc::BytesView cause) { failed_.noteNotRun(line, cause); }

  // The argument text for line: length byte, "/C ", the line, CR; an empty line
  // gives the length byte 0 and the CR alone. Pre: line.size() <= 124.
  static pc::Bytes commandTail(pc::BytesView line);
  // COMSPEC's value from the first entry that starts exactly with "COMSPEC=", else
  // "\COMMAND.COM" (the root of whatever drive is current when it is run).
  static pc::Bytes interpreterPath(const std::vector<pc::Bytes>& environment);

 private:
  void giveMemoryBack(const Site& site);
  void takeMemoryBack(const Site& site);
  // A refusal of the system's memory bookkeeping: 7 means damaged, 8 lack of memory.
  void checkMemory(std::uint16_t error, const Site& site);

  pc::Machine& machine_;
  Console& console_;
  FatalReport& fatal_;
  SystemTakeover& takeover_;
  std::uint16_t reserveSegment_ = 0;
  std::uint16_t givenBack_ = 0;  // paragraphs given back for the command in progress
  FailedCommands failed_;
  bool lastFailed_ = false;
};

}  // namespace backup
