/*
 * Turns a DOS path into a loadable host program, runs it on a terminal and passes back how it
 * ended. exec asks findRetrying, which tries the remembered lookup first and otherwise searches
 * through find. Failures come back in the Lookup as DOS error codes, with 0 for found. The drive
 * session is shared with the child's work: its state is part of the key of the remembered lookup,
 * and it is reloaded after a run.
 */
#include "dosexec/ChildStart.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "dosexec/Exec.h"
#include "dosfs/DiskFault.h"
#include "hostio/FileStatus.h"

namespace dosexec {

namespace {

// The tail's text: the counted bytes after the length byte, without the CR.
std::vector<std::string> argumentsOf(const pc::Bytes& commandTail) {
  std::vector<std::string> arguments;
  if (!commandTail.empty()) {
    // The count is capped by the bytes present: a length byte of 9 with 4 bytes after it gives an
    // argument of 4.
    const std::size_t length =
        std::min<std::size_t>(pc::byteAt(commandTail, 0), commandTail.size() - 1);
    if (length > 0) arguments.push_back(commandTail.substr(1, length));
  }
  return arguments;
}

}  // namespace

ChildStart::Lookup ChildStart::find(const pc::Bytes& program) const {
  if (program.empty()) return {pc::dosError::fileNotFound, 0, 0, {}, {}};
  const dosfs::ResolvedPath path = session_.resolve(program);
  // A disk fault keeps its host error, from which findRetrying later picks the critical error
  // code.
  if (dosfs::isDiskFault(path.error)) return {path.error, path.hostError, path.drive, {}, {}};
  switch (path.error) {
    case 0:
      break;
    case pc::dosError::fileNotFound:
    case pc::dosError::accessDenied:
      return {path.error, 0, path.drive, {}, {}};
    default:
      return {pc::dosError::pathNotFound, 0, path.drive, {}, {}};
  }
  const LoadCheck check = checkLoadable(path.hostPath);
  return {check.error, check.hostError, path.drive, path.hostPath, check.identity};
}

ChildStart::Lookup ChildStart::findRemembered(const pc::Bytes& program) {
  if (last_ && last_->program == program && last_->state == session_.state()) {
    struct stat info {};
    // The file may have been replaced under the same path; a changed identity sends it through
    // find and checkLoadable again.
    if (::stat(last_->found.hostPath.c_str(), &info) == 0 &&
        dosfs::identityOf(info) == last_->found.identity) {
      return last_->found;
    }
  }
  // Dropped before the search, so a failed lookup leaves nothing remembered.
  last_.reset();
  Lookup found = find(program);
  if (found.error == 0) last_ = Found{program, session_.state(), found};
  return found;
}

ChildStart::Lookup ChildStart::findRetrying(const pc::Bytes& program,
                                            pc::CriticalErrorHandler* critical) {
  Lookup found = findRemembered(program);
  while (dosfs::isDiskFault(found.error)) {
    if (critical == nullptr) return {pc::dosError::failedOnCritical, 0, found.drive, {}, {}};
    // Finding a program reads its file: an I/O error is a read fault, not a general one.
    const auto code =
        dosfs::criticalCodeFor(found.error, found.hostError, pc::criticalCode::readFault);
    if (critical->onCriticalError(dosfs::diskCriticalError(code, found.drive)) !=
        pc::CriticalAction::Retry) {
      return {pc::dosError::failedOnCritical, 0, found.drive, {}, {}};
    }
    // Retries go straight to find, so a program found after a fault is not remembered and the next
    // exec searches again.
    found = find(program);
  }
  return found;
}

std::uint16_t ChildStart::exec(const pc::Bytes& program, const pc::Bytes& commandTail,
                               ChildTerminal& terminal, pc::CriticalErrorHandler* critical,
                               pc::ChildReturn* returned) {
  const Lookup found = findRetrying(program, critical);
  if (found.error != 0) return found.error;
  const std::string directory = session_.currentHostDirectory();
  // A current directory that is gone, or that this user cannot enter, is no place
  // to start in: the command fails there as any failed command does, and the run
  // goes on.
  if (!hostio::isDirectory(directory) || hostio::directoryAccessError(directory, false) != 0) {
    if (returned != nullptr) *returned = pc::ChildReturn{1, 0};
    return 0;
  }

  const ChildRun run = terminal.run({found.hostPath, argumentsOf(commandTail), directory});
  session_.reload();
  // On a failed start returned stays untouched. A death by signal gives exit code 0 plus the
  // signal number.
  if (run.error == 0 && returned != nullptr) {
    *returned = run.signal != 0 ? pc::ChildReturn{0, run.signal}
                                : pc::ChildReturn{static_cast<std::uint8_t>(run.exitStatus), 0};
  }
  return run.error;
}

}  // namespace dosexec
