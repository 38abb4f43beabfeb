#include "backup/FatalReport.h"

#include <cstdio>
#include <cstdlib>

#include "backup/SystemTakeover.h"

namespace backup {
namespace {

constexpr std::string_view moduleName = "KVBACK10";

// The exit status of a run that a failure report ends: not 0, which says the backup
// is complete (or was stopped by the sysop), nor 1, the failed commands' list.
constexpr std::uint8_t failureReportStatus = 2;

namespace critical = pc::criticalCode;

}  // namespace

pc::CriticalAction FatalReport::onCriticalError(const pc::CriticalError& error) {
  // While the disks are reset after a write-protect error, or while the program is
  // already ending, a further error must not nest another report.
  if (resettingDisk_) return pc::CriticalAction::Ignore;
  if (ending_) return pc::CriticalAction::Fail;
  bool disk = error.diskError || (error.deviceAttributes & 0x80) != 0;
  FailureCode code = failure::deviceIoError;
  std::uint16_t extended = machine_.dos.version().major >= 3 ? machine_.dos.extendedError() : 0;
  if (extended == pc::dosError::sharingViolation || extended == pc::dosError::lockViolation) {
    code = failure::permissionDenied;
  } else if (error.code == critical::writeProtected) {
    resettingDisk_ = true;
    machine_.dos.diskReset();
    resettingDisk_ = false;
    code = failure::permissionDenied;
  } else if (error.code == critical::unknownUnit) {
    code = failure::deviceUnavailable;
  } else if (error.code == critical::outOfPaper) {
    code = failure::outOfPaper;
  } else if (error.code == critical::writeFault) {
    code = failure::deviceFault;
  } else if (error.code == critical::notReady) {
    code = disk ? failure::diskNotReady : failure::deviceTimeout;
  } else if (error.code == critical::unknownMedium && disk) {
    code = failure::diskMediaError;
  }
  raiseFailure(code, step_);
}

void FatalReport::raiseFailure(FailureCode code, Site site) {
  if (isSystemFailure(code)) {
    lineEnd();
    write(failureText(code));
    lineEnd();
    finish(Ending::SystemFailure);
  }
  Location at = locationOf(site);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
  lineEnd();
  write(failureText(code));
  write(" in module ");
  write(moduleName);
  write(" at address ");
  write(address);
  lineEnd();
  finish(Ending::Failure);
}

void FatalReport::stopOnBreak() {
  machine_.keyboard.flush();
  write("*Break*");
  finish(Ending::Break);
}

void FatalReport::endProgram(std::uint8_t exitCode) {
  finish(Ending::Normal, exitCode);
}

void FatalReport::beginEnding() {
  // The report starts where the wizard's output stands.
  if (cursor_ != nullptr && !ending_) cursor_->placeCursorAtPosition();
  ending_ = true;
}

void FatalReport::write(std::string_view text) {
  beginEnding();
  // A report that cannot be written does not keep the program from ending.
  for (char c : text) machine_.dos.directConsoleOutput(static_cast<std::uint8_t>(c));
}

void FatalReport::promptForKey() {
  lineEnd();
  write("Hit any key to return to system");
  // A fixed count of busy steps, not a timed wait.
  volatile int steps = 0;
  for (int round = 0; round < 200; ++round) {
    for (int step = 0; step < 1000; ++step) steps = steps + 1;
  }
  machine_.keyboard.flush();
  machine_.keyboard.readKey();
  lineEnd();
}

void FatalReport::finish(Ending ending, std::uint8_t exitCode) {
  beginEnding();
  bool prompt = ending == Ending::Failure || ending == Ending::Break;
  if (prompt && status_.inputIsConsole && status_.outputIsConsole) promptForKey();
  takeover_.handBack();
  const bool failed = ending == Ending::Failure || ending == Ending::SystemFailure;
  machine_.dos.terminate(failed ? failureReportStatus : exitCode);
  std::abort();  // terminate does not return
}

}  // namespace backup
