#include "pkzip/ZipPacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "hostio/Fd.h"
#include "hostio/Path.h"
#include "hostio/ReadWrite.h"
#include "pkzip/ArchiveTemporary.h"
#include "pkzip/EntryPlan.h"
#include "pkzip/EntryRecords.h"
#include "pkzip/EntryWriter.h"
#include "pkzip/UnchangedFiles.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

namespace {

// libdeflate's level 6 makes archives a little smaller than zlib's level 6 in about
// half the time.
constexpr int deflateLevel = 6;

// The new central directory is held in memory up to this size.
constexpr std::size_t directoryMemory = 1u << 20;

// What the run's lists hold while the entries are written, besides the deflate
// pipeline's work: the steps, the files packed and the names held twice, each
// with what it gathers before writing a piece out, two readers of the steps, and
// the new central directory.
constexpr std::uint64_t listsHeld = 3 * (listMemory + ByteSpill::pieceSize) + 2 * (64u << 10) +
                                    directoryMemory + ByteSpill::pieceSize;

using hostio::parentOf;

// The locked temporary the new archive is written to: removed unless released,
// its lock held until it is closed.
class Temporary {
 public:
  explicit Temporary(const std::string& directory)
      : fd_(createArchiveTemporary(directory, path_)), error_(fd_.valid() ? 0 : errno) {}
  ~Temporary() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  int fd() const { return fd_.get(); }
  // The errno of its creation, 0 when it was made.
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
  hostio::Fd fd_;
  int error_;
};

// One update of one archive, in its phases; each returns what went wrong, if anything.
class Update {
 public:
  Update(const dosfs::Drives& drives, char drive, const std::string& archivePath,
         const std::string& directory, RecordSorter& files, PackProgress* progress)
      : drives_(drives),
        drive_(drive),
        path_(archivePath),
        directory_(directory),
        files_(files),
        progress_(progress),
        result_(parentOf(archivePath)) {}

  // The update's result; what went wrong, if anything, said in it here alone.
  PackResult run() {
    if (Outcome failure = update()) {
      PackResult failed;
      failed.problem = failure->text();
      failed.diskFull = failure->diskFull;
      return failed;
    }
    result_.ok = true;
    return std::move(result_);
  }

 private:
  Outcome update() {
    if (parentOf(path_) != directory_) removeStaleArchiveTemporaries(parentOf(path_));
    if (Outcome failure = readOld()) return failure;
    EntryPlan plan(parentOf(path_));
    if (Outcome failure = planEntries(old_.get(), files_, plan)) return failure;
    if (old_) {
      if (Outcome failure = keepUnchanged(plan, *old_, directory_)) return failure;
    }
    result_.duplicates = std::move(plan.duplicates);
    Temporary temporary(parentOf(path_));
    if (Outcome failure = failureOf("cannot write there", temporary.error())) return failure;
    if (Outcome failure = writeEntries(plan, temporary)) return failure;
    // No file could be read: there is nothing to write.
    if (result_.packed.count() == 0) return std::nullopt;
    return putInPlace(temporary);
  }

  Outcome readOld() {
    exists_ = ::stat(path_.c_str(), &oldInfo_) == 0;
    if (!exists_) return std::nullopt;
    old_ = std::make_unique<OldArchive>(path_);
    return old_->failure();
  }

  Outcome writeEntries(const EntryPlan& plan, const Temporary& temporary) {
    ArchiveWriter archive(temporary.fd(), exists_);  // flushed before it replaces the old one
    ByteSpill directory(parentOf(path_), directoryMemory);
    RecordSpill::Reader toDeflate = plan.steps.read();
    RecordSpill::Reader steps = plan.steps.read();
    Outcome failure;
    try {
      DeflatePipeline pipeline(
          [&](std::string& path, std::uint64_t& size) {
            std::string record;
            while (toDeflate.next(record)) {
              Step step = decodeStep(record);
              if (!step.hasFile) continue;
              path = hostio::pathIn(directory_, step.file.name);
              size = step.file.size;
              return true;
            }
            return false;
          },
          plan.files, plan.fileBytes, deflateLevel, listsHeld);
      EntryWriter writer(archive, directory, old_.get(), directory_, pipeline, progress_);
      failure = writer.write(steps, result_);
    } catch (const std::system_error& error) {
      return Failure{std::string("cannot start its work: ") + error.what()};
    }
    if (failure) return failure;
    if (Outcome lists = failureOf(workListFailure,
                                  steps.error() != 0 ? steps.error() : result_.packed.error())) {
      return lists;
    }
    if (result_.packed.count() == 0) return std::nullopt;
    const std::uint64_t directoryOffset = archive.position();
    directory.writeTo(archive);
    const std::vector<unsigned char> none;
    archive.append(endRecords(result_.entries, directoryOffset, directory.size(),
                              old_ ? old_->comment() : none));
    archive.flush();
    return failureOf("cannot write the archive",
                     directory.error() != 0 ? directory.error() : archive.error());
  }

  // Checked against the drive, flushed and put in the old archive's place, whose
  // kept entries may be the only copy left; a new archive is made again from its
  // files after a crash.
  Outcome putInPlace(Temporary& temporary) {
    const std::uint64_t oldSize = exists_ ? static_cast<std::uint64_t>(oldInfo_.st_size) : 0;
    old_.reset();
    if (!drives_.fits(drive_, 0, oldSize)) {
      return Failure{"the archive does not fit on the disk", 0, true};
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = exists_ ? (oldInfo_.st_mode & 0777) : (0666 & ~mask);
    if (::fchmod(temporary.fd(), mode) != 0 || (exists_ && ::fsync(temporary.fd()) != 0)) {
      return systemFailure("cannot write the archive", errno);
    }
    if (::rename(temporary.path().c_str(), path_.c_str()) != 0) {
      return systemFailure("cannot put the archive in place", errno);
    }
    temporary.release();
    if (exists_) hostio::syncDirectory(parentOf(path_).c_str());  // where the file system can
    return std::nullopt;
  }

  const dosfs::Drives& drives_;
  char drive_;
  const std::string& path_;
  const std::string& directory_;
  RecordSorter& files_;
  PackProgress* progress_;
  struct stat oldInfo_ {};
  bool exists_ = false;
  std::unique_ptr<OldArchive> old_;
  PackResult result_;
};

}  // namespace

PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::string& directory, RecordSorter& files, PackProgress* progress) {
  return Update(drives, archiveDrive, archivePath, directory, files, progress).run();
}

PackResult::PackResult(const std::string& workDirectory)
    : packed(workDirectory, listMemory), duplicates(workDirectory, listMemory, duplicateNameLess) {}

}  // namespace pkzip
