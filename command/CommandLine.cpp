#include <array>

#include "command/Commands.h"
#include "dosexec/Arguments.h"
#include "dosfs/DosPath.h"

namespace command {

namespace {

using dosexec::isBlank;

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

struct InternalName {
  const char* name;
  LineKind kind;
};

constexpr std::array<InternalName, 5> internals{{{"CD", LineKind::ChangeDirectory},
                                                 {"CHDIR", LineKind::ChangeDirectory},
                                                 {"DEL", LineKind::DeleteFiles},
                                                 {"ERASE", LineKind::DeleteFiles},
                                                 {"MOVE", LineKind::MoveFiles}}};

}  // namespace

ParsedLine parseLine(pc::BytesView line) {
  line = trim(line);
  if (line.empty()) return {};
  if (line.size() == 2 && isLetter(line[0]) && line[1] == ':') {
    return {LineKind::DriveSwitch, line, {}, dosfs::dosUpperCase(line.substr(0, 1))[0]};
  }
  // The command word ends at a blank or a path separator, so that "CD\KV" is CD with
  // "\KV"; an internal name followed by a dot ("CD..") ends there too.
  std::size_t end = 0;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\\' && line[end] != '/') ++end;
  const pc::BytesView word = line.substr(0, end);
  for (const auto& candidate : internals) {
    const pc::BytesView name = candidate.name;
    if (dosfs::sameDosName(word, name) || (word.size() > name.size() && word[name.size()] == '.' &&
                                           dosfs::sameDosName(word.substr(0, name.size()), name))) {
      return {candidate.kind, line.substr(0, name.size()), trim(line.substr(name.size())), 0};
    }
  }
  std::size_t programEnd = 0;
  while (programEnd < line.size() && !isBlank(line[programEnd])) ++programEnd;
  return {LineKind::Program, line.substr(0, programEnd), trim(line.substr(programEnd)), 0};
}

int runLine(CommandContext& context, pc::BytesView line) {
  const ParsedLine parsed = parseLine(line);
  switch (parsed.kind) {
    case LineKind::Empty:
      return 0;
    case LineKind::DriveSwitch:
      return switchDrive(context, parsed.drive);
    case LineKind::ChangeDirectory:
      return changeDirectory(context, parsed.arguments);
    case LineKind::DeleteFiles:
      return deleteFiles(context, parsed.arguments);
    case LineKind::MoveFiles:
      return moveFiles(context, parsed.arguments);
    case LineKind::Program:
      break;
  }
  return runProgram(context, parsed.word, parsed.arguments);
}

}  // namespace command
