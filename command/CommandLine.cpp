#include <array>

#include "command/Commands.h"
#include "dosfs/DosPath.h"

namespace command {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

pc::BytesView trim(pc::BytesView text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

enum class Internal { none, changeDirectory, deleteFiles, moveFiles };

struct InternalName {
  const char* name;
  Internal command;
};

constexpr std::array<InternalName, 5> internals{{{"CD", Internal::changeDirectory},
                                                 {"CHDIR", Internal::changeDirectory},
                                                 {"DEL", Internal::deleteFiles},
                                                 {"ERASE", Internal::deleteFiles},
                                                 {"MOVE", Internal::moveFiles}}};

}  // namespace

int runLine(CommandContext& context, pc::BytesView line) {
  line = trim(line);
  if (line.empty()) return 0;
  if (line.size() == 2 && isLetter(line[0]) && line[1] == ':') {
    return switchDrive(context, dosfs::dosUpperCase(line.substr(0, 1))[0]);
  }
  // The command word ends at a blank or a path separator, so that "CD\KV" is CD with
  // "\KV"; an internal name followed by a dot ("CD..") ends there too.
  std::size_t end = 0;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\\' && line[end] != '/') ++end;
  pc::BytesView word = line.substr(0, end);
  Internal internal = Internal::none;
  for (const auto& candidate : internals) {
    const pc::BytesView name = candidate.name;
    if (dosfs::sameDosName(word, name) || (word.size() > name.size() && word[name.size()] == '.' &&
                                           dosfs::sameDosName(word.substr(0, name.size()), name))) {
      internal = candidate.command;
      word = word.substr(0, name.size());
      break;
    }
  }
  const pc::BytesView rest = trim(line.substr(word.size()));
  switch (internal) {
    case Internal::changeDirectory:
      return changeDirectory(context, rest);
    case Internal::deleteFiles:
      return deleteFiles(context, rest);
    case Internal::moveFiles:
      return moveFiles(context, rest);
    case Internal::none:
      break;
  }
  std::size_t programEnd = 0;
  while (programEnd < line.size() && !isBlank(line[programEnd])) ++programEnd;
  return runProgram(context, line.substr(0, programEnd), trim(line.substr(programEnd)));
}

}  // namespace command
