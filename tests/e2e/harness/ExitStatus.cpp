/*
 * Turns the status word from waitpid into an exit code or a signal, and puts it into words for
 * failure messages.
 */
#include "harness/ExitStatus.h"

#include <sys/wait.h>

#include <cstring>

namespace e2e {

ExitStatus ExitStatus::fromWaitStatus(int status) {
  if (WIFEXITED(status)) return exited(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return killedBy(WTERMSIG(status));
  // Neither exited nor killed, as for a stopped child: the default value has kind Running, so
  // ended() stays false.
  return {};
}

std::string ExitStatus::toString() const {
  switch (kind) {
    case Kind::Exited:
      return "exited with " + std::to_string(code);
    case Kind::Signaled: {
      const char* name = sigabbrev_np(signal);
      return "killed by signal " + std::to_string(signal) +
             (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    case Kind::Running:
      break;
  }
  return "still running";
}

void PrintTo(const ExitStatus& status, std::ostream* os) {
  *os << status.toString();
}

}  // namespace e2e
