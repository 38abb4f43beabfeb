#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "command/Commands.h"
#include "dosexec/Exec.h"

namespace command {

namespace {

bool isRegular(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The DOS directories of PATH, ";"-separated, in order.
std::vector<pc::Bytes> searchPath() {
  std::vector<pc::Bytes> directories;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return directories;
  pc::BytesView rest = path;
  while (!rest.empty()) {
    const auto semicolon = rest.find(';');
    const pc::BytesView entry = rest.substr(0, semicolon);
    if (!entry.empty()) directories.emplace_back(entry);
    rest = semicolon == pc::BytesView::npos ? pc::BytesView{} : rest.substr(semicolon + 1);
  }
  return directories;
}

// The host path of the program word names: the word itself when it holds a path,
// else the first match in the current directory and then along PATH.
std::optional<std::string> findProgram(const CommandContext& context, pc::BytesView word) {
  if (word.find_first_of("\\/:") != pc::BytesView::npos) {
    const auto found = context.session.resolve(word);
    if (found.found() && isRegular(found.hostPath)) return found.hostPath;
    return std::nullopt;
  }
  std::vector<pc::Bytes> directories{""};
  for (pc::Bytes& directory : searchPath()) directories.push_back(std::move(directory));
  for (const pc::Bytes& directory : directories) {
    pc::Bytes candidate = directory;
    if (!candidate.empty() && candidate.back() != '\\' && candidate.back() != '/' &&
        candidate.back() != ':') {
      candidate += '\\';
    }
    candidate += word;
    const auto found = context.session.resolve(candidate);
    if (found.found() && isRegular(found.hostPath)) return found.hostPath;
  }
  return std::nullopt;
}

// Where a program word without a path was looked for, for the message that it was
// not found: a Unix PATH left in place of a DOS one is the usual cause.
pc::Bytes searchedPlaces(const CommandContext& context) {
  const pc::Bytes here = context.session.dosDirectory(context.session.state().current);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return " (looked in " + here + "; PATH is not set)";
  if (*path == '\0') return " (looked in " + here + "; PATH is empty)";
  return " (looked in " + here + " and along PATH=" + path + ")";
}

}  // namespace

int runProgram(CommandContext& context, pc::BytesView word, pc::BytesView arguments) {
  const pc::Bytes name(word);
  const auto program = findProgram(context, word);
  if (!program) {
    const bool searched = word.find_first_of("\\/:") == pc::BytesView::npos;
    complain(context,
             "Not a command or program: " + name + (searched ? searchedPlaces(context) : ""));
    return 1;
  }
  const dosexec::LoadCheck check = dosexec::checkLoadable(*program);
  switch (check.error) {
    case 0:
      break;
    case pc::dosError::badFormat:
      complain(context, "Cannot run " + name + ": not a program for this machine");
      return 1;
    case pc::dosError::readFault:
      complain(context, "Cannot run " + name + ": " + std::strerror(check.hostError));
      return 1;
    default:
      complain(context, "Cannot run " + name + ": access denied");
      return 1;
  }
  // The program gets the terminal as the interpreter keeps it, quiet: it echoes what
  // it reads itself, as on the PC, and a key it does not read stays unseen.
  const dosexec::ChildRun run = dosexec::spawnChild(*program, dosexec::splitWords(arguments),
                                                    context.session.currentHostDirectory());
  switch (run.error) {
    case 0:
      break;
    case pc::dosError::notEnoughMemory:
      complain(context, "Not enough memory to start " + name);
      return 1;
    default:
      complain(context, "Cannot start " + name);
      return 1;
  }
  // The program's own status, except the ones a failed start would leave behind
  // (126, 127) and deaths by signal, which all read as plain failure.
  return run.exitStatus <= 125 ? run.exitStatus : 1;
}

}  // namespace command
