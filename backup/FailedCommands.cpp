/*
 * Gathers the command lines that failed or were skipped and turns them into report text. Both
 * entry points end in add, so the two kinds share one list and one duplicate check.
 */
#include "backup/FailedCommands.h"

#include <algorithm>
#include <string>

namespace backup {

void FailedCommands::note(pc::BytesView line, const pc::ChildReturn& returned) {
  if (returned.failed()) add(line, returned, {});
}

void FailedCommands::noteNotRun(pc::BytesView line, pc::BytesView cause) {
  add(line, {}, cause);
}

void FailedCommands::add(pc::BytesView line, const pc::ChildReturn& returned,
                         pc::BytesView notRunAfter) {
  // The line text alone is the key: a line first noted as not run keeps that outcome even if it
  // later runs and fails.
  const bool known = std::any_of(failures_.begin(), failures_.end(),
                                 [&](const Failure& failure) { return failure.line == line; });
  if (!known) failures_.push_back({pc::Bytes(line), returned, pc::Bytes(notRunAfter)});
}

std::vector<pc::Bytes> FailedCommands::report() const {
  std::vector<pc::Bytes> lines;
  for (const Failure& failure : failures_) {
    // The cause is tested first because a skipped line carries only a default ChildReturn; a
    // nonzero signal then outranks the exit code.
    const std::string outcome = !failure.notRunAfter.empty()
                                    ? "not run: " + failure.notRunAfter + " failed"
                                : failure.returned.signal != 0
                                    ? "killed by signal " + std::to_string(failure.returned.signal)
                                    : "exit status " + std::to_string(failure.returned.code);
    lines.push_back("  " + failure.line + " (" + outcome + ")");
  }
  return lines;
}

}  // namespace backup
