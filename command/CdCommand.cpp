#include <cerrno>
#include <cstring>

#include "command/Commands.h"
#include "dosfs/DosPath.h"
#include "hostio/FileStatus.h"

namespace command {

namespace {

// The drive's root as a resolution, to tell whether the drive can be used.
dosfs::ResolvedPath driveRoot(const CommandContext& context, char drive) {
  // Built as "A:\" for drive A, so the result does not depend on that drive's current directory.
  return context.session.resolve(pc::Bytes{drive, ':', '\\'});
}

}  // namespace

int changeDirectory(CommandContext& context, pc::BytesView argument) {
  auto& session = context.session;
  if (argument.empty()) {
    say(context, session.dosDirectory(session.state().current));
    return 0;
  }
  if (argument.size() == 2 && argument[1] == ':') {
    const auto root = driveRoot(context, dosfs::dosUpperCase(argument.substr(0, 1))[0]);
    if (!root.found()) {
      complain(context, drivePathProblem(root, argument));
      return 1;
    }
    say(context, session.dosDirectory(root.drive));
    return 0;
  }
  const dosfs::ResolvedPath target = session.resolve(argument);
  if (const pc::Bytes problem = drivePathProblem(target, argument); !problem.empty()) {
    complain(context, problem);
    return 1;
  }
  if (!target.found() || !hostio::isDirectory(target.hostPath)) {
    complain(context, "No such directory: " + pc::Bytes(argument));
    return 1;
  }
  // A directory that cannot be entered stays out of the session: every later
  // command would start there and fail, or be run somewhere else.
  if (const int error = hostio::directoryAccessError(target.hostPath, false); error != 0) {
    complain(context, error == EACCES || error == EPERM
                          ? "Access denied: " + pc::Bytes(argument)
                          : "Cannot enter " + pc::Bytes(argument) + ": " + std::strerror(error));
    return 1;
  }
  session.setDirectory(target.drive, target.names);
  return 0;
}

int switchDrive(CommandContext& context, char drive) {
  const auto root = driveRoot(context, drive);
  if (!root.found()) {
    complain(context, drivePathProblem(root, pc::Bytes{drive, ':'}));
    // A drive without its disk still becomes current, as DOS leaves it after a failed
    // switch: the next command ("DEL *.*") then fails on it too, instead of working
    // on the drive that was current before.
    if (root.error == pc::dosError::driveNotReady) context.session.setCurrentDrive(drive);
    return 1;
  }
  context.session.setCurrentDrive(drive);
  return 0;
}

}  // namespace command
