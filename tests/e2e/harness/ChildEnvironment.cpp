/*
 * Works out the environment a child program gets and finds the program's file along a search path.
 * The environment is a list of NAME=value strings, built in layers: a base, then the additions,
 * then the removals, then a default TERM. The order decides who wins, so a removal beats an
 * addition of the same name.
 */
#include "harness/ChildEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

extern char** environ;

namespace e2e {

namespace {

// An entry without '=' is its own name: find gives npos and substr then takes it whole.
std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

void removeName(std::vector<std::string>& environment, std::string_view name) {
  std::erase_if(environment, [&](const std::string& entry) { return nameOf(entry) == name; });
}

}  // namespace

std::vector<std::string> childEnvironment(const SessionOptions& options) {
  std::vector<std::string> environment;
  if (options.wholeEnvironment) {
    environment = *options.wholeEnvironment;
  } else {
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    // LINES and COLUMNS describe the runner's own terminal, and curses programs may believe them
    // over the size of the pseudo-terminal. A whole environment given by the caller is not
    // filtered like this.
    removeName(environment, "LINES");
    removeName(environment, "COLUMNS");
    removeName(environment, "TERM");
  }
  for (const std::string& entry : options.environment) {
    // Removing first keeps a single entry per name; of two additions with one name the later
    // stays.
    removeName(environment, nameOf(entry));
    environment.push_back(entry);
  }
  for (const std::string& name : options.unsetEnvironment) removeName(environment, name);
  const bool termGiven = std::any_of(environment.begin(), environment.end(),
                                     [](const std::string& e) { return nameOf(e) == "TERM"; });
  const bool termUnset = std::find(options.unsetEnvironment.begin(), options.unsetEnvironment.end(),
                                   "TERM") != options.unsetEnvironment.end();
  // The default also applies to a whole environment without TERM. Only naming TERM in
  // unsetEnvironment starts the child without one.
  if (!termGiven && !termUnset) environment.emplace_back("TERM=xterm-256color");
  return environment;
}

// Gives an empty string both for a missing name and for an empty value.
std::string environmentValue(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment)
    if (nameOf(entry) == name && entry.size() > name.size()) return entry.substr(name.size() + 1);
  return {};
}

std::string findProgram(const std::string& program, const std::string& path) {
  if (program.find('/') != std::string::npos) return program;
  if (program.empty()) return {};
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    // Without a further colon the length is npos and the rest is taken whole. "/bin::/usr/bin" is
    // tried as /bin, the current directory, /usr/bin.
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry means the current directory, as for execvp.
    const std::string candidate =
        (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
    // Directories usually have the execute bit too, so access alone would accept a folder of that
    // name.
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace e2e
