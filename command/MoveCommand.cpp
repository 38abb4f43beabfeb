#include <sys/stat.h>

#include <cstring>
#include <map>
#include <set>

#include "command/Commands.h"
#include "command/FileTransfer.h"
#include "command/MoveBatch.h"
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
  Spellings() = default;  // of no directory: every name as it is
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

// What a phase of MOVE found wrong, as the line it complains with; empty for none.
using Complaint = pc::Bytes;

// The files to move: the source directory exists and holds at least one match.
Complaint selectSources(const CommandContext& context, const pc::Bytes& sourceSpec,
                        dosfs::FileSelection& source) {
  source = dosfs::selectFiles(context.session, sourceSpec);
  if (pc::Bytes problem = drivePathProblem(source.directory, sourceSpec); !problem.empty()) {
    return problem;
  }
  if (!source.directory.found()) return "No such directory for " + sourceSpec;
  if (source.names.empty()) return "No file matches " + sourceSpec;
  return {};
}

// Where the files go: an existing directory, or a new name (or a file to replace)
// for a single file in an existing directory.
Complaint findTarget(const CommandContext& context, const pc::Bytes& targetSpec,
                     std::size_t sourceCount, Target& target) {
  const dosfs::ResolvedPath resolved = context.session.resolve(targetSpec);
  if (pc::Bytes problem = drivePathProblem(resolved, targetSpec, dosfs::DiskAccess::Writing);
      !problem.empty()) {
    return problem;
  }
  target = Target{resolved.drive, resolved.names, resolved.hostPath, std::nullopt};
  if (resolved.found() && hostio::isDirectory(resolved.hostPath)) return {};
  const bool nameable = resolved.placeable() && sourceCount == 1 && !resolved.names.empty();
  if (!nameable) return "No such directory: " + targetSpec;
  // Such a name is taken for the debris of a move that died and swept away.
  if (dosfs::isMoveTemporary(resolved.names.back())) {
    return "Cannot name a file " + resolved.names.back() +
           ": such names are kept for moves under way";
  }
  target.name = resolved.names.back();
  target.directoryNames.pop_back();
  target.directory = context.session.drives().hostPath(target.drive, target.directoryNames);
  return {};
}

// The files of one MOVE taken to their target, one at a time, their sources
// removed a batch at a time (MoveBatch). Each file's line comes in the order of the
// files, once its move is complete or has failed.
class FileMoves {
 public:
  FileMoves(CommandContext& context, const dosfs::FileSelection& source, const Target& target)
      : context_(context),
        source_(source),
        target_(target),
        from_(dosfs::dosPathText(source.directory.drive, source.directory.names)),
        targetSpace_(context.session.drives(), target.drive),
        batch_(targetSpace_, context.moveOperations),
        spellings_(target.name ? Spellings() : Spellings(target.directory)) {}

  // Moves name; says so when its batch settles, or complains at once of what kept
  // it from moving, after the lines of the files before it.
  void move(const std::string& name) {
    const std::string sourcePath = hostio::pathIn(source_.directory.hostPath, name);
    const std::string newName = target_.name ? *target_.name : spellings_.of(name);
    const std::string targetPath = hostio::pathIn(target_.directory, newName);
    std::vector<pc::Bytes> targetNames = target_.directoryNames;
    targetNames.push_back(newName);
    const pc::Bytes to = dosfs::dosPathText(target_.drive, targetNames);
    if (hostio::sameFile(sourcePath, targetPath)) return fail(name + " is already " + to);
    // A medium taken out since the paths were found: the file stays where it is.
    if (!context_.session.ready(target_.drive)) {
      return fail(dosfs::notReadyMessage(target_.drive, dosfs::DiskAccess::Writing) + " - " + name +
                  " stays in " + from_);
    }
    if (!context_.session.ready(source_.directory.drive)) {
      return fail(dosfs::notReadyMessage(source_.directory.drive, dosfs::DiskAccess::Reading) +
                  " - " + name + " is not moved");
    }
    const bool floppy = context_.session.drives().removable(target_.drive);
    const MoveResult result = batch_.place(source_.directory.drive, sourcePath, targetPath,
                                           floppy ? ReadBack::Yes : ReadBack::No);
    if (!target_.name) spellings_.add(newName);
    if (result.outcome != MoveOutcome::Moved) {
      return fail(failure(result, name, to) + keptArchiveAdvice(name));
    }
    waiting_.push_back({name, to});
    if (batch_.due()) settle();
  }

  // Settles the last batch and flushes the directory the sources left. Result: the
  // exit status of the MOVE.
  int finish() {
    settle();
    batch_.finish();
    return status_;
  }

 private:
  struct Waiting {
    std::string name;
    pc::Bytes to;
  };

  void settle() {
    const std::vector<MoveResult> outcomes = batch_.settle();
    for (std::size_t i = 0; i < outcomes.size() && i < waiting_.size(); ++i) {
      const Waiting& file = waiting_[i];
      if (outcomes[i].outcome != MoveOutcome::Moved) {
        complain(context_, failure(outcomes[i], file.name, file.to) + keptArchiveAdvice(file.name));
        status_ = 1;
        continue;
      }
      say(context_, "Moved " + sourceText(file.name) + " to " + file.to);
    }
    waiting_.clear();
  }

  void fail(const Complaint& complaint) {
    settle();
    complain(context_, complaint);
    status_ = 1;
  }

  // The DOS path of a file of the source directory.
  pc::Bytes sourceText(const std::string& name) const {
    return from_ + (from_.back() == '\\' ? "" : "\\") + name;
  }

  // An archive that stays where it was is added to by the next backup's PKZIP there,
  // and files deleted since would come back from it: a second line says so.
  Complaint keptArchiveAdvice(const std::string& name) const {
    const pc::Bytes upper = dosfs::dosUpperCase(name);
    if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".ZIP") != 0) return {};
    struct stat info {};
    if (::lstat(hostio::pathIn(source_.directory.hostPath, name).c_str(), &info) != 0) return {};
    return "\n  The next backup adds to " + sourceText(name) +
           ": delete it first for a true snapshot";
  }

  Complaint failure(const MoveResult& result, const std::string& name, const pc::Bytes& to) const {
    const std::string reason = result.hostError != 0 ? std::strerror(result.hostError) : "";
    const pc::Bytes drive{target_.drive, ':'};
    switch (result.outcome) {
      case MoveOutcome::Moved:
        break;
      case MoveOutcome::DiskFull:
        return "Disk full on " + drive + " - " + name + " stays in " + from_;
      case MoveOutcome::WriteRefused:
        return "Cannot write to " + dosfs::dosPathText(target_.drive, target_.directoryNames) +
               " (" + reason + ") - " + name + " stays in " + from_;
      case MoveOutcome::ReadFailed:
        return "Cannot read " + name + " (" + reason + ") - it stays in " + from_;
      case MoveOutcome::WriteFailed:
        return "Cannot write " + to + " (" + reason + ") - " + name + " stays in " + from_;
      case MoveOutcome::CopyDiffers:
        return "The copy on " + drive + " reads back wrong and was removed - " + name +
               " stays in " + from_;
      case MoveOutcome::SourceKept:
        return "Copied " + name + " to " + to + " but could not remove it from " + from_ + " (" +
               reason + ")";
    }
    return {};
  }

  CommandContext& context_;
  const dosfs::FileSelection& source_;
  const Target& target_;
  const pc::Bytes from_;
  dosfs::DriveSpace targetSpace_;
  MoveBatch batch_;
  std::vector<Waiting> waiting_;  // placed in the batch, in order
  Spellings spellings_;           // of the target directory, unless the file gets a new name
  int status_ = 0;
};

}  // namespace

int moveFiles(CommandContext& context, pc::BytesView arguments) {
  const auto words = dosexec::splitWords(arguments);
  if (words.size() != 2) {
    complain(context, "MOVE needs a source and a target, as in MOVE MAIN.ZIP A:");
    return 1;
  }
  dosfs::FileSelection source;
  Target target;
  Complaint problem = selectSources(context, words[0], source);
  if (problem.empty()) problem = findTarget(context, words[1], source.names.size(), target);
  if (!problem.empty()) {
    complain(context, problem);
    return 1;
  }
  FileMoves moves(context, source, target);
  for (const std::string& name : source.names) moves.move(name);
  return moves.finish();
}

}  // namespace command
