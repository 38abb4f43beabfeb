/*
 * Collects failed command lines and formats them on request; nothing is removed, so a later
 * success of the same line does not clear its entry.
 */
#include "backup/FailedCommands.h"

#include <algorithm>
#include <string>

namespace backup {

void FailedCommands::note(pc::BytesView line, const pc::ChildReturn& returned) {
  if (!returned.failed()) return;
  // Lines are compared byte for byte, so "DIR" and "dir" are kept as two entries.
  const bool known = std::any_of(failures_.begin(), failures_.end(),
                                 [&](const Failure& failure) { return failure.line == line; });
  if (!known) failures_.push_back({pc::Bytes(line), returned});
}

std::vector<pc::Bytes> FailedCommands::report() const {
  std::vector<pc::Bytes> lines;
  for (const Failure& failure : failures_) {
    // A signal takes precedence: the code is shown only when signal is 0.
    const std::string outcome = failure.returned.signal != 0
                                    ? "killed by signal " + std::to_string(failure.returned.signal)
                                    : "exit status " + std::to_string(failure.returned.code);
    lines.push_back("  " + failure.line + " (" + outcome + ")");
  }
  return lines;
}

}  // namespace backup
