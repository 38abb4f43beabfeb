#pragma once
// A stand-in for the command interpreter inside the simulated PC: it understands the
// commands the wizard issues just well enough to follow the current drive and
// directory, and records each command line with the state it ran in.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/sim/SimMachine.h"

namespace backup::test {

struct RanCommand {
  std::string line;
  std::string directory;  // current drive and directory when it ran, "C:\KV"
  std::size_t keysLeft;   // scripted keys not yet delivered when it ran
};

class SimInterpreter {
 public:
  // Installs itself as C:\COMMAND.COM.
  explicit SimInterpreter(pc::sim::SimMachine& m);

  std::vector<RanCommand> ran;
  std::set<std::string> directories{"C:\\KV",       "C:\\KV\\DATA", "C:\\KV\\LOGS",
                                    "C:\\KV\\MENU", "C:\\KV\\MISC", "C:\\KV\\MSGS"};
  // Lines that end with this return code instead of 0 (a CD to a directory not in
  // directories ends with 1 on its own).
  std::map<std::string, pc::ChildReturn> failing;
  // Runs after the command is recorded, inside the child.
  std::function<void(const std::string& line)> also;

  std::vector<std::string> lines() const;

 private:
  std::string current() const;
  pc::sim::SimMachine& m_;
};

// The command line inside a command tail: length byte, "/C ", line, CR.
std::string lineOfTail(const pc::Bytes& tail);

}  // namespace backup::test
