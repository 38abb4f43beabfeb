/*
 * Finds host programs by name and runs them by full path, handing back exit status and output for
 * the tests to judge.
 */
#include "HostTools.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace backup::e2e {

std::string hostTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  // The FAT utilities live in sbin, which an ordinary user's PATH may lack.
  std::istringstream dirs(std::string(path != nullptr ? path : "/usr/bin:/bin") +
                          ":/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry would stand for the current directory and is passed over.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

kvtest::ProcessResult runTool(const std::string& name, const std::vector<std::string>& args) {
  const std::string program = hostTool(name);
  // 127 is the status a shell gives for a command it cannot find, so callers see an ordinary
  // failed run.
  if (program.empty()) return {127, "", name + ": not installed"};
  return kvtest::runProcess(program, args);
}

std::string outputOf(const kvtest::ProcessResult& result) {
  return "exit status " + std::to_string(result.status) + "\n" + result.out + result.err;
}

}  // namespace backup::e2e
