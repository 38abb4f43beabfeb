/*
 * Writes a command's messages as lines to the context's output and error streams, and turns a
 * resolved path's drive error into the text for them.
 */
#include "command/CommandContext.h"

#include <cstring>

namespace command {

namespace {

void line(std::FILE* stream, pc::BytesView text) {
  // Written by length, since a view need not end in a zero byte.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  // Flushing each line keeps out and err in order when both reach one terminal.
  std::fflush(stream);
}

}  // namespace

void say(CommandContext& context, pc::BytesView text) {
  line(context.out, text);
}

void complain(CommandContext& context, pc::BytesView text) {
  line(context.err, text);
}

pc::Bytes drivePathProblem(const dosfs::ResolvedPath& path, pc::BytesView typed,
                           dosfs::DiskAccess access) {
  const pc::Bytes drive{path.drive, ':'};
  switch (path.error) {
    case pc::dosError::invalidDrive:
      return "No drive " + drive;
    case pc::dosError::driveNotReady:
      return dosfs::notReadyMessage(path.drive, access);
    case pc::dosError::readFault:
      return "Drive " + drive + " cannot be read (" + std::strerror(path.hostError) + ")";
    case pc::dosError::accessDenied:
      return "Access denied: " + pc::Bytes(typed);
    // Empty means no drive problem; changeDirectory() then makes its own checks.
    default:
      return {};
  }
}

}  // namespace command
