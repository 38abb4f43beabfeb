/*
 * Installs a handler as the simulated machine's COMMAND.COM that unpacks each command tail,
 * records the line with the state before it takes effect, then acts on drive changes and CD. Lines
 * of other kinds are only recorded. Return codes and the caller's hook come last.
 */
#include "SimInterpreter.h"

namespace backup::test {

std::string lineOfTail(const pc::Bytes& tail) {
  auto length = static_cast<unsigned char>(tail[0]);
  if (length < 3) return {};
  // Skips the length byte and "/C ": for "/C CD\KV" the length is 8, so 5 characters are taken
  // from index 4.
  return tail.substr(4, length - 3);
}

SimInterpreter::SimInterpreter(pc::sim::SimMachine& m) : m_(m) {
  m.dos.programs["C:\\COMMAND.COM"] = [this](const pc::Bytes& tail) {
    std::string line = lineOfTail(tail);
    ran.push_back({line, current(), m_.keyboard.scriptLeft()});
    pc::sim::SimDos& dos = m_.dos;
    if (line.size() == 2 && line[1] == ':') {
      dos.currentDrive = line[0];
    } else if (line.rfind("CD", 0) == 0) {
      std::string target = line.substr(2);
      if (!target.empty() && target[0] == ' ') target.erase(0, 1);
      std::string path = target[0] == '\\' ? std::string(1, dos.currentDrive) + ":" + target
                                           : current() + "\\" + target;
      if (directories.count(path) != 0) {
        dos.currentDirectory[dos.currentDrive] = path.substr(2);
      } else {
        dos.returned = {1, 0};
      }
    }
    // Looked up after the CD handling, so a code listed here replaces the one CD set.
    if (auto it = failing.find(line); it != failing.end()) dos.returned = it->second;
    if (also) also(line);
  };
}

std::string SimInterpreter::current() const {
  auto it = m_.dos.currentDirectory.find(m_.dos.currentDrive);
  std::string dir = it == m_.dos.currentDirectory.end() ? "" : it->second;
  return std::string(1, m_.dos.currentDrive) + ":" + dir;
}

std::vector<std::string> SimInterpreter::lines() const {
  std::vector<std::string> all;
  for (const RanCommand& r : ran) all.push_back(r.line);
  return all;
}

}  // namespace backup::test
