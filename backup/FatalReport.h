#pragma once
// The wizard's only ways to end: the normal end, a failure with its report, and a
// break typed into a line input. Each writes what it has to say, hands back what
// was taken over (SystemTakeover) and exits: 2 after a failure report, else 0 (or
// the normal end's own status). Also the critical-error handler that
// turns disk and device errors into failures of the step in progress.

#include "backup/ConsoleStatus.h"
#include "backup/FailureCode.h"
#include "backup/Location.h"
#include "backup/ReportCursor.h"
#include "backup/Site.h"
#include "pc/Machine.h"

namespace backup {

class SystemTakeover;

class FatalReport : public pc::CriticalErrorHandler {
 public:
  FatalReport(pc::Machine& machine, SystemTakeover& takeover)
      : machine_(machine), takeover_(takeover) {}

  // Whether the ending may prompt: only when both standard handles are the console.
  void noteConsoleStatus(const ConsoleStatus& status) { status_ = status; }
  // The report starts at the cursor's printing position. Pre: cursor lives as long
  // as an end may still run.
  void attach(ReportCursor& cursor) { cursor_ = &cursor; }

  [[noreturn]] void raiseFailure(FailureCode code, Site site = Site::current());
  [[noreturn]] void stopOnBreak();
  // The normal end; exitCode 1 tells the caller that the backup is incomplete.
  [[noreturn]] void endProgram(std::uint8_t exitCode = 0);

  // The step in progress: a critical error is reported as its failure.
  void enterStep(const Site& site) { step_ = site; }

  pc::CriticalAction onCriticalError(const pc::CriticalError& error) override;

 private:
  enum class Ending { Normal, Failure, SystemFailure, Break };
  [[noreturn]] void finish(Ending ending, std::uint8_t exitCode = 0);
  // Once per run: the cursor goes where the wizard's output stands, and a further
  // critical error no longer nests a report.
  void beginEnding();
  void write(std::string_view text);
  void lineEnd() { write("\r\n"); }
  void promptForKey();

  pc::Machine& machine_;
  SystemTakeover& takeover_;
  ReportCursor* cursor_ = nullptr;
  ConsoleStatus status_;
  Site step_ = Site::current();
  bool ending_ = false;
  bool resettingDisk_ = false;
};

}  // namespace backup
