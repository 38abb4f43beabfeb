#pragma once
// The terminal a child program runs on.

#include <string>
#include <vector>

#include "dosexec/Exec.h"

namespace dosexec {

// A program to start: its host file, its arguments after its name, and the host
// directory it starts in.
struct ChildCommand {
  std::string hostPath;
  std::vector<std::string> arguments;
  std::string hostDirectory;
};

class ChildTerminal {
 public:
  virtual ~ChildTerminal() = default;
  // Starts command on this terminal, waits until it has ended and returns how it
  // ended (see spawnChild); whatever the terminal needs around the child (its
  // screen, its keys) is done here.
  virtual ChildRun run(const ChildCommand& command) = 0;
};

}  // namespace dosexec
