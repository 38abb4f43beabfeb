#include "pkzip/ZipPacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "dosfs/DriveSpace.h"
#include "hostio/Attributes.h"
#include "hostio/Fd.h"
#include "hostio/Path.h"
#include "hostio/ReadWrite.h"
#include "pkzip/ArchiveTemporary.h"
#include "pkzip/EntryPlan.h"
#include "pkzip/EntryRecords.h"
#include "pkzip/EntryWriter.h"
#include "pkzip/FilesToDeflate.h"
#include "pkzip/OldArchive.h"
#include "pkzip/ReplaceFlush.h"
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
// with what it gathers before writing a piece out, three readers of the steps, and
// the new central directory.
constexpr std::uint64_t listsHeld = 3 * (listMemory + ByteSpill::pieceSize) + 3 * (64u << 10) +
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

// Tells a pipeline that its source may have a file ready, for as long as the
// pipeline is attached: the check that tells it may outlive it.
class PipelineWake {
 public:
  void tell() {
    const std::lock_guard lock(mutex_);
    if (pipeline_ != nullptr) pipeline_->sourceChanged();
  }
  class Attached {
   public:
    Attached(PipelineWake& wake, DeflatePipeline& pipeline) : wake_(wake) {
      const std::lock_guard lock(wake_.mutex_);
      wake_.pipeline_ = &pipeline;
    }
    ~Attached() {
      const std::lock_guard lock(wake_.mutex_);
      wake_.pipeline_ = nullptr;
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

   private:
    PipelineWake& wake_;
  };

 private:
  std::mutex mutex_;
  DeflatePipeline* pipeline_ = nullptr;
};

// One update of one archive, in its phases; each returns what went wrong, if anything.
class Update {
 public:
  Update(const dosfs::Drives& drives, char drive, const std::string& archivePath,
         const std::string& directory, RecordSorter& files, PackProgress* progress,
         const PieceReading& reading)
      : drives_(drives),
        drive_(drive),
        path_(archivePath),
        directory_(directory),
        files_(files),
        progress_(progress),
        reading_(reading),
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
    OldEntries oldEntries;
    if (old_) {
      oldEntries = [this](const OldEntrySink& sink) {
        return old_->readEntries(parentOf(path_), sink);
      };
    }
    if (Outcome failure = planEntries(oldEntries, files_, plan)) return failure;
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
    // Before the archive, whose copies may still read it until it goes.
    ByteSpill directory(parentOf(path_), directoryMemory);
    // Written to the disk as it goes whenever it replaces an archive: flushed first, or
    // by the file system at the rename, which would otherwise do all the writing then.
    ArchiveWriter archive(temporary.fd(), exists_);
    RecordSpill::Reader toDeflate = plan.steps.read();
    RecordSpill::Reader steps = plan.steps.read();
    Outcome failure;
    int checkError = 0;
    try {
      // The files their old entries hold as they are now are found on the cores
      // while the archive is written, ahead of the writer and of the deflating.
      // The check's results wake the pipeline's threads waiting for a file to deflate.
      PipelineWake wake;
      std::optional<UnchangedCheck> check;
      if (old_ && plan.files > 0 && old_->entryCount() > 0) {
        check.emplace(plan, *old_, directory_, [&wake] { wake.tell(); });
      }
      const auto unchanged = [&check](std::uint64_t sequence, const Step& step) {
        return check && check->holds(sequence, step);
      };
      FilesToDeflate toDeflateFiles(toDeflate, check ? &*check : nullptr, directory_);
      DeflatePipeline pipeline(
          [&](std::string& path, std::uint64_t& size) { return toDeflateFiles.next(path, size); },
          plan.files, plan.fileBytes, deflateLevel, listsHeld, reading_,
          check ? DeflatePipeline::SourceReady([&] { return toDeflateFiles.ready(); })
                : DeflatePipeline::SourceReady());
      const PipelineWake::Attached attached(wake, pipeline);
      EntryWriter writer(archive, directory, old_.get(), directory_, pipeline, unchanged,
                         progress_);
      failure = writer.write(steps, result_);
      if (check) checkError = check->error();
    } catch (const std::system_error& error) {
      return Failure{std::string("cannot start its work: ") + error.what()};
    }
    if (failure) return failure;
    if (Outcome lists = failureOf(workListFailure, steps.error() != 0 ? steps.error()
                                                   : checkError != 0  ? checkError
                                                                      : result_.packed.error())) {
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

  // Checked against the drive and put in the old archive's place, whose kept entries
  // may be the only copy left: flushed first unless the file system writes a
  // replacing file's data before the rename on its own. A new archive is made again
  // from its files after a crash.
  Outcome putInPlace(Temporary& temporary) {
    const std::uint64_t oldSize = exists_ ? static_cast<std::uint64_t>(oldInfo_.st_size) : 0;
    old_.reset();
    if (!dosfs::DriveSpace(drives_, drive_).fits(0, oldSize)) {
      return Failure{"the archive does not fit on the disk", 0, true};
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = exists_ ? (oldInfo_.st_mode & 0777) : (0666 & ~mask);
    const bool flush = exists_ && flushBeforeReplace(temporary.fd());
    // A file system that keeps no permission bits (FAT) refuses them: no failure.
    if ((::fchmod(temporary.fd(), mode) != 0 && !hostio::attributesRefused(errno)) ||
        (flush && ::fsync(temporary.fd()) != 0)) {
      return systemFailure("cannot write the archive", errno);
    }
    if (::rename(temporary.path().c_str(), path_.c_str()) != 0) {
      return systemFailure("cannot put the archive in place", errno);
    }
    temporary.release();
    // The rename's entry flushed where the file system can; the archive is in place
    // either way.
    if (flush) hostio::syncDirectory(parentOf(path_).c_str());
    return std::nullopt;
  }

  const dosfs::Drives& drives_;
  char drive_;
  const std::string& path_;
  const std::string& directory_;
  RecordSorter& files_;
  PackProgress* progress_;
  const PieceReading& reading_;
  struct stat oldInfo_ {};
  bool exists_ = false;
  std::unique_ptr<OldArchive> old_;
  PackResult result_;
};

}  // namespace

PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::string& directory, RecordSorter& files, PackProgress* progress,
                     const PieceReading& reading) {
  return Update(drives, archiveDrive, archivePath, directory, files, progress, reading).run();
}

}  // namespace pkzip
