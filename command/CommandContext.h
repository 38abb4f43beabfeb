#pragma once
// What every command of the interpreter works with.

#include <cstdio>

#include "command/MoveOperations.h"
#include "dosfs/DiskFault.h"
#include "dosfs/DriveSession.h"
#include "pc/Types.h"

namespace command {

struct CommandContext {
  dosfs::DriveSession& session;
  std::FILE* out = stdout;  // what a command shows
  std::FILE* err = stderr;  // what went wrong
  std::FILE* in = stdin;    // answers to questions
  // in is a terminal kept quiet (hostio::QuietTerminal): the questions echo what
  // they read.
  bool echoInput = false;
  // The calls MOVE makes where a medium can fail it, and the tell of its steps: the
  // system's, unless a test gives its own.
  MoveOperations moveOperations{};
};

// Writes text and a line end to out, or to err.
void say(CommandContext& context, pc::BytesView text);
void complain(CommandContext& context, pc::BytesView text);

// A failed resolution in the interpreter's words, for the kinds of failure that do
// not depend on the command: a drive that is unmapped, not ready or unreadable, or a
// directory that cannot be searched. Result: empty for "not found" (the caller
// words that). access: what the command was about to do on the drive.
pc::Bytes drivePathProblem(const dosfs::ResolvedPath& path, pc::BytesView typed,
                           dosfs::DiskAccess access = dosfs::DiskAccess::Reading);

}  // namespace command
