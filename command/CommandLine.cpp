#include "command/Commands.h"
#include "dosexec/Arguments.h"
#include "dosfs/DosPath.h"

namespace command {

namespace {

using dosexec::isBlank;

// Line ends are stripped only from the back, where reading a line leaves them.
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

// The name of the row that word is; a name may be followed by a dot
// ("CD.."). Empty when word is none of the row's names.
pc::BytesView nameOf(const InternalCommand& row, pc::BytesView word) {
  std::string_view names = row.names;
  while (!names.empty()) {
    const std::size_t blank = names.find(' ');
    const pc::BytesView name = names.substr(0, blank);
    names.remove_prefix(blank == std::string_view::npos ? names.size() : blank + 1);
    if (name.empty() || word.size() < name.size()) continue;
    if ((word.size() == name.size() || word[name.size()] == '.') &&
        dosfs::sameDosName(word.substr(0, name.size()), name)) {
      return name;
    }
  }
  return {};
}

}  // namespace

ParsedLine parseLine(pc::BytesView line) {
  line = trim(line);
  if (line.empty()) return {};
  if (line.size() == 2 && isLetter(line[0]) && line[1] == ':') {
    return {LineKind::DriveSwitch, line, {}, dosfs::dosUpperCase(line.substr(0, 1))[0], nullptr};
  }
  // The command word ends at a blank or a path separator, so that "CD\KV" is CD with
  // "\KV"; an internal name followed by a dot ("CD..") ends there too.
  std::size_t end = 0;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\\' && line[end] != '/') ++end;
  const pc::BytesView word = line.substr(0, end);
  for (const InternalCommand& row : internalCommands()) {
    if (const pc::BytesView name = nameOf(row, word); !name.empty()) {
      return {LineKind::Internal, line.substr(0, name.size()), trim(line.substr(name.size())), 0,
              &row};
    }
  }
  std::size_t programEnd = 0;
  while (programEnd < line.size() && !isBlank(line[programEnd])) ++programEnd;
  return {LineKind::Program, line.substr(0, programEnd), trim(line.substr(programEnd)), 0, nullptr};
}

int runLine(CommandContext& context, pc::BytesView line) {
  const ParsedLine parsed = parseLine(line);
  switch (parsed.kind) {
    case LineKind::Empty:
      return 0;
    case LineKind::DriveSwitch:
      return switchDrive(context, parsed.drive);
    case LineKind::Internal:
      return parsed.internal->run(context, parsed.arguments);
    case LineKind::Program:
      break;
  }
  return runProgram(context, parsed.word, parsed.arguments);
}

}  // namespace command
