#pragma once
// How a program in a session ended, as waitpid reports it.

#include <ostream>
#include <string>

namespace e2e {

struct ExitStatus {
  enum class Kind { Running, Exited, Signaled };

  Kind kind = Kind::Running;
  int code = 0;    // Valid when kind == exited.
  int signal = 0;  // Valid when kind == signaled.

  static ExitStatus exited(int code) { return {Kind::Exited, code, 0}; }
  static ExitStatus killedBy(int signal) { return {Kind::Signaled, 0, signal}; }
  // Decodes a wait status as returned by waitpid (stopped children are not reported).
  static ExitStatus fromWaitStatus(int status);

  bool ended() const { return kind != Kind::Running; }
  std::string toString() const;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// GoogleTest printer, so a failed comparison reads "exited with 255".
void PrintTo(const ExitStatus& status, std::ostream* os);

}  // namespace e2e
