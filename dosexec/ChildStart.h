#pragma once
// Starting a child program from a DOS path over one drive session, the way DOS's
// load-and-execute does it.

#include <cstdint>
#include <optional>
#include <string>

#include "dosexec/ChildTerminal.h"
#include "dosfs/DriveSession.h"
#include "dosfs/FileIdentity.h"
#include "pc/Dos.h"

namespace dosexec {

class ChildStart {
 public:
  // session: the drives and the DOS current directory children start from; it must
  // outlive this object.
  explicit ChildStart(dosfs::DriveSession& session) : session_(session) {}

  // Resolves program (a DOS path) through the drives, checks that it can be loaded,
  // runs it on terminal in the host directory of the DOS current directory with the
  // command tail's text as its one argument and a copy of the environment, and
  // waits for it; then reads back the drive session state the child may have changed. The last
  // program found is remembered with the drive state it was found in and its file's identity: the
  // same DOS path in the same state names the same file as long as that file is
  // unchanged, so then it is neither resolved nor read again.
  // Result: 0 once the child has run, or the DOS error that kept it from starting
  // (8 when the system lacks the memory, otherwise 2, 3, 5 or 11). When the current
  // directory is gone or cannot be entered the child is not started and the result
  // is 0 with returned saying exit code 1: a failed command. An I/O error
  // while loading goes to critical (when not null) as a disk error, before the
  // child starts, and gives 83 when the handler returns. Once the child has
  // run, returned (when not null) says how it ended.
  std::uint16_t exec(const pc::Bytes& program, const pc::Bytes& commandTail,
                     ChildTerminal& terminal, pc::CriticalErrorHandler* critical,
                     pc::ChildReturn* returned = nullptr);

 private:
  struct Lookup {
    std::uint16_t error = 0;
    int hostError = 0;
    char drive = 0;
    std::string hostPath;
    dosfs::FileIdentity identity;
  };
  // The last program found, with what it was found from.
  struct Found {
    pc::Bytes program;
    dosfs::DriveState state;
    Lookup found;
  };

  Lookup find(const pc::Bytes& program) const;
  // find, answered from last_ when it still holds.
  Lookup findRemembered(const pc::Bytes& program);
  // findRemembered, with each disk fault handed to critical until it answers other
  // than Retry (error 83 then).
  Lookup findRetrying(const pc::Bytes& program, pc::CriticalErrorHandler* critical);

  dosfs::DriveSession& session_;
  std::optional<Found> last_;
};

}  // namespace dosexec
