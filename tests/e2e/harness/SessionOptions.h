#pragma once
// How a PtySession starts its program.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// How the emulator answers the program's cursor position requests (ESC [6n). The
// default answers each one at once with the true position.
struct CursorReportAnswers {
  // false: a terminal that never answers them.
  bool answered = true;
  // The first answer (the one a program asks for at start-up) comes this much
  // later; the others at once. It does not hold back keys typed meanwhile.
  std::chrono::milliseconds firstDelay{0};
  // When not empty, sent in place of every answer: a terminal that reports a
  // position it does not have ("\x1b[99;99R").
  std::string lie{};
  // Sent right after the first answer, as a terminal may follow it with a reply of
  // another kind (a device-attributes one, "\x1b[?1;2c").
  std::string afterFirst{};
};

// Every field has a default, so designated initializers may name any subset:
// {.argv = {"/bin/sh"}, .workingDirectory = dir}.
struct SessionOptions {
  // argv[0] is the program: a path, or a name looked up along the child's PATH.
  std::vector<std::string> argv{};
  // "NAME=value" entries added to (or replacing in) the environment.
  std::vector<std::string> environment{};
  // Names removed from the environment.
  std::vector<std::string> unsetEnvironment{};
  // When set, the child's environment starts from these entries instead of this
  // process's own. Inherited LINES and COLUMNS are always dropped (they describe the
  // outer terminal, not the pty); TERM is xterm-256color unless an entry sets it.
  std::optional<std::vector<std::string>> wholeEnvironment{};
  // Empty: this process's working directory.
  std::filesystem::path workingDirectory{};
  // Files for standard input and output instead of the pty (empty: the pty). Output
  // is created or truncated. Standard error and /dev/tty stay on the pty.
  std::filesystem::path standardInput{};
  std::filesystem::path standardOutput{};
  int rows = 25;
  int cols = 80;
  // The link between the program and the emulator, as a slow or distant one: each way
  // (the program's output to the emulator; keys sent and the emulator's replies back)
  // carries at most linkBytesPerSecond (0: no limit) and delivers linkDelay after the
  // bytes are through. The default is a direct connection.
  std::chrono::milliseconds linkDelay{0};
  int linkBytesPerSecond = 0;
  CursorReportAnswers cursorReports{};
};

}  // namespace e2e
