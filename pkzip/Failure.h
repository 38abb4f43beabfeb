#pragma once
// What went wrong in the archiver, returned by the step it went wrong in: what could
// not be done, the system's error number behind it (0 when there is none) and
// whether the disk is full. The stream classes (ArchiveWriter, ByteSpill, the
// work lists) keep the first error number of their writes and reads instead, which
// their user turns into a Failure once it is done with them (failureOf).

#include <optional>
#include <string>

namespace pkzip {

struct Failure {
  std::string what;
  int error = 0;
  bool diskFull = false;

  // what, with the system's error in parentheses when there is one; the system's
  // error alone when what is empty.
  std::string text() const;
};

// A work list that could not be kept, or not read back.
inline constexpr const char* workListFailure = "cannot keep the list of its work";

// Nothing when it went well, else what went wrong.
using Outcome = std::optional<Failure>;

// A system error number as a failure to do what: the disk is full when the number
// says so (ENOSPC, EDQUOT). An error of 0 counts as EIO.
Failure systemFailure(std::string what, int error);
// A stream's kept error number as a failure to do what; none when it is 0.
Outcome failureOf(std::string what, int error);

}  // namespace pkzip
