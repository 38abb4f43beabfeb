#pragma once
// The peer of a command run on the wizard's own terminal: a pseudo-terminal kept
// open, both sides, and a child started on it the way the programs start theirs (a
// session leader whose controlling terminal and standard handles 0-2 are the slave),
// with nothing else around it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/ChildPty.h"

namespace bench {

class PeerPty {
 public:
  // Opens the pseudo-terminal, 80 x 25, as the programs open theirs. Throws
  // std::system_error when there is none.
  PeerPty();

  // posix_spawn of argv[0] on the terminal, then waitpid; false when it could not be
  // started.
  bool spawnAndWait(const std::vector<std::string>& argv);
  // The same, with the master drained meanwhile until the child has ended and
  // everything it wrote is read; the bytes read, or -1 when it could not be started.
  long spawnAndDrain(const std::vector<std::string>& argv);

 private:
  pid_t spawn(const std::vector<std::string>& argv);
  // Reads what the master holds now; the bytes read.
  long drain();

  pc::host::ChildPty pty_;
};

}  // namespace bench
