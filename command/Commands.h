#pragma once
// The interpreter's commands. Each takes the text after the command word (trimmed)
// and returns the exit status: 0 done, 1 refused or failed (with a message on err),
// or an external program's own status.

#include <span>
#include <string_view>

#include "command/CommandContext.h"
#include "dosexec/Arguments.h"
#include "pc/Types.h"

namespace command {

// An internal command: the names its word may take, blank-separated ("CD CHDIR"),
// and the handler given the text after the word.
struct InternalCommand {
  std::string_view names;
  int (*run)(CommandContext& context, pc::BytesView arguments);
};

// Every internal command, one row each (InternalCommands.cpp). A new command is a
// file with its handler, declared with the others below, and its row there.
std::span<const InternalCommand> internalCommands();

enum class LineKind { Empty, DriveSwitch, Internal, Program };

// One command line taken apart: which command, its word as typed and the text after
// it. Both views lie within the line given; arguments carry no blanks at either end.
struct ParsedLine {
  LineKind kind = LineKind::Empty;
  pc::BytesView word;                         // "CD" of "CD\KV", "A:", or the program's name
  pc::BytesView arguments;                    // "\KV" of "CD\KV"
  char drive = 0;                             // DriveSwitch: the drive, in upper case
  const InternalCommand* internal = nullptr;  // Internal: its row
};

ParsedLine parseLine(pc::BytesView line);

// Runs one command line.
int runLine(CommandContext& context, pc::BytesView line);

// CD, CHDIR: show (no argument, or a bare drive) or change a drive's directory.
int changeDirectory(CommandContext& context, pc::BytesView argument);
// "A:": makes the drive current.
int switchDrive(CommandContext& context, char drive);
// DEL, ERASE: deletes the regular files one argument selects; asks first when it
// selects a whole directory. Selecting no file is no failure.
int deleteFiles(CommandContext& context, pc::BytesView argument);
// MOVE source target: moves files to a drive, a directory or a new name.
int moveFiles(CommandContext& context, pc::BytesView arguments);
// Any other word: a program in the current directory or along PATH, run with the
// rest of the line split into words as its arguments.
int runProgram(CommandContext& context, pc::BytesView word, pc::BytesView arguments);

}  // namespace command
