#include <cstring>
#include <map>
#include <set>

#include "command/Commands.h"
#include "command/FileTransfer.h"
#include "dosfs/DosPath.h"
#include "dosfs/FileSpec.h"
#include "dosfs/MoveTemporary.h"
#include "hostio/Directory.h"
#include "hostio/FileStatus.h"
#include "hostio/Path.h"

namespace command {

namespace {

// The names in a directory by their DOS spelling, read once for a whole MOVE: the
// name a file of a given name already has there, ignoring case (the file is
// replaced under its own spelling), is found without reading the directory again.
class Spellings {
 public:
  explicit Spellings(const std::string& directory) {
    hostio::Directory dir(directory);
    while (const char* entry = dir.next()) add(entry);
  }
  // The name itself when the directory holds it, else the first file of that DOS
  // name, else the name.
  std::string of(const std::string& name) const {
    const auto found = byDosName_.find(dosfs::dosUpperCase(name));
    if (found == byDosName_.end() || found->second.count(name) != 0) return name;
    return *found->second.begin();
  }
  void add(const std::string& name) { byDosName_[dosfs::dosUpperCase(name)].insert(name); }

 private:
  std::map<pc::Bytes, std::set<std::string>> byDosName_;
};

// Where the files go: a directory (keeping their names) or, for one file, a name.
struct Target {
  char drive = 0;
  std::vector<pc::Bytes> directoryNames;  // below the drive's root
  std::string directory;                  // host path
  std::optional<std::string> name;        // the new name, when not a directory
};

}  // namespace

int moveFiles(CommandContext& context, pc::BytesView arguments) {
  const auto words = dosexec::splitWords(arguments);
  if (words.size() != 2) {
    complain(context, "MOVE needs a source and a target, as in MOVE MAIN.ZIP A:");
    return 1;
  }
  const pc::Bytes& sourceSpec = words[0];
  const pc::Bytes& targetSpec = words[1];
  const dosfs::FileSelection source = dosfs::selectFiles(context.session, sourceSpec);
  if (const pc::Bytes problem = drivePathProblem(source.directory, sourceSpec); !problem.empty()) {
    complain(context, problem);
    return 1;
  }
  if (!source.directory.found()) {
    complain(context, "No such directory for " + sourceSpec);
    return 1;
  }
  if (source.names.empty()) {
    complain(context, "No file matches " + sourceSpec);
    return 1;
  }

  const dosfs::ResolvedPath resolved = context.session.resolve(targetSpec);
  if (const pc::Bytes problem = drivePathProblem(resolved, targetSpec); !problem.empty()) {
    complain(context, problem);
    return 1;
  }
  Target target{resolved.drive, resolved.names, resolved.hostPath, std::nullopt};
  if (!resolved.found() || !hostio::isDirectory(resolved.hostPath)) {
    // A new name (or a file to replace) for a single file, in an existing directory.
    const bool nameable =
        resolved.placeable() && source.names.size() == 1 && !resolved.names.empty();
    if (!nameable) {
      complain(context, "No such directory: " + targetSpec);
      return 1;
    }
    // Such a name is taken for the debris of a move that died and swept away.
    if (dosfs::isMoveTemporary(resolved.names.back())) {
      complain(context, "Cannot name a file " + resolved.names.back() +
                            ": such names are kept for moves under way");
      return 1;
    }
    target.name = resolved.names.back();
    target.directoryNames.pop_back();
    target.directory = context.session.drives().hostPath(target.drive, target.directoryNames);
  }

  const pc::Bytes from = dosfs::dosPathText(source.directory.drive, source.directory.names);
  const auto& drives = context.session.drives();
  dosfs::DriveSpace targetSpace(drives, target.drive);
  std::optional<Spellings> spellings;
  if (!target.name) spellings.emplace(target.directory);
  int status = 0;
  for (const std::string& name : source.names) {
    const std::string sourcePath = hostio::pathIn(source.directory.hostPath, name);
    const std::string newName = target.name ? *target.name : spellings->of(name);
    const std::string targetPath = hostio::pathIn(target.directory, newName);
    std::vector<pc::Bytes> targetNames = target.directoryNames;
    targetNames.push_back(newName);
    const pc::Bytes to = dosfs::dosPathText(target.drive, targetNames);
    if (hostio::sameFile(sourcePath, targetPath)) {
      complain(context, name + " is already " + to);
      status = 1;
      continue;
    }
    const MoveResult result =
        moveFile(source.directory.drive, sourcePath, targetSpace, targetPath,
                 drives.removable(target.drive) ? ReadBack::yes : ReadBack::no);
    if (spellings) spellings->add(newName);
    const std::string reason = result.hostError != 0 ? std::strerror(result.hostError) : "";
    switch (result.outcome) {
      case MoveOutcome::moved:
        say(context, "Moved " + from + (from.back() == '\\' ? "" : "\\") + name + " to " + to);
        continue;
      case MoveOutcome::diskFull:
        complain(context, "Disk full on " + pc::Bytes{target.drive, ':'} + " - " + name +
                              " stays in " + from);
        break;
      case MoveOutcome::writeRefused:
        complain(context, "Cannot write to " +
                              dosfs::dosPathText(target.drive, target.directoryNames) + " (" +
                              reason + ") - " + name + " stays in " + from);
        break;
      case MoveOutcome::readFailed:
        complain(context, "Cannot read " + name + " (" + reason + ") - it stays in " + from);
        break;
      case MoveOutcome::writeFailed:
        complain(context,
                 "Cannot write " + to + " (" + reason + ") - " + name + " stays in " + from);
        break;
      case MoveOutcome::copyDiffers:
        complain(context, "The copy on " + pc::Bytes{target.drive, ':'} +
                              " reads back wrong and was removed - " + name + " stays in " + from);
        break;
      case MoveOutcome::sourceKept:
        complain(context, "Copied " + name + " to " + to + " but could not remove it from " + from +
                              " (" + reason + ")");
        break;
    }
    status = 1;
  }
  return status;
}

}  // namespace command
