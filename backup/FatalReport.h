#pragma once
// The wizard's only ways to end: the normal end, a failure with its report, and a
// break typed into a line input. Also the start-up checks and settings the ending
// relies on, and the critical-error handling that turns disk and device errors into
// failures of the step in progress.

#include "backup/FailureCode.h"
#include "backup/Location.h"
#include "backup/Site.h"
#include "pc/Machine.h"

namespace backup {

class Console;

class FatalReport : public pc::CriticalErrorHandler {
 public:
  explicit FatalReport(pc::Machine& machine) : machine_(machine) {}

  // Start-up, before the wizard's first step: the version test, the critical-error
  // handler, the console status of handles 0 and 1, Ctrl-Break checking turned off.
  void startUp();
  void attach(Console& console) { console_ = &console; }

  [[noreturn]] void raiseFailure(FailureCode code, Site site = Site::current());
  [[noreturn]] void stopOnBreak();
  [[noreturn]] void endProgram();

  // The step in progress: a critical error is reported as its failure.
  void enterStep(const Site& site) { step_ = site; }

  bool inputIsConsole() const { return inputIsConsole_; }
  bool outputIsConsole() const { return outputIsConsole_; }
  bool sysopBreakChecking() const { return sysopBreakChecking_; }
  // Notes the sysop's setting anew (after a command) and turns checking off again.
  void retakeBreakChecking();
  void lendBreakChecking();

  pc::CriticalAction onCriticalError(const pc::CriticalError& error) override;

 private:
  enum class Ending { Normal, Failure, SystemFailure, Break };
  [[noreturn]] void finish(Ending ending);
  void write(std::string_view text);
  void lineEnd() { write("\r\n"); }
  void promptForKey();

  pc::Machine& machine_;
  Console* console_ = nullptr;
  Site step_ = Site::current();
  bool inputIsConsole_ = true;
  bool outputIsConsole_ = true;
  bool sysopBreakChecking_ = false;
  bool criticalInstalled_ = false;
  bool breakTaken_ = false;
  bool ending_ = false;
  bool resettingDisk_ = false;
  pc::CriticalErrorHandler* systemCritical_ = nullptr;
};

}  // namespace backup
