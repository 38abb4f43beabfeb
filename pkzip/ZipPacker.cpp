#include "pkzip/ZipPacker.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "dosfs/DosPath.h"
#include "pkzip/ArchiveEntries.h"
#include "pkzip/MemoryFile.h"
#include "pkzip/ParallelDeflate.h"
#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

// libdeflate's level 6 makes archives a little smaller than zlib's level 6 in about
// half the time.
constexpr int deflateLevel = 6;
// Files are read whole and deflated in memory up to these sizes, and the archive is
// made in memory; beyond them files are streamed through zlib at level 6 and the
// archive is written to its file as it is made, in little memory.
constexpr std::uint64_t wholeFileLimit = 64ull << 20;
constexpr std::uint64_t memoryBudget = 256ull << 20;
constexpr int streamedLevel = 6;

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& directory, const std::string& name) {
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

struct OldArchiveCloser {
  void operator()(void* archive) const { unzClose(archive); }
};
using OldArchive = std::unique_ptr<void, OldArchiveCloser>;

// Closes an archive being written without its directory unless it was closed.
struct NewArchiveCloser {
  void operator()(void* archive) const { zipClose(archive, nullptr); }
};
using NewArchive = std::unique_ptr<void, NewArchiveCloser>;

bool flush(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fsync(fd) == 0 || ((flags & O_DIRECTORY) != 0 && errno == EINVAL);
  ::close(fd);
  return done;
}

// Removes the temporary file unless released.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// Writes bytes to the file at path (made before); 0, or the error number.
int writeOut(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

PackResult failure(std::string problem, bool diskFull = false) {
  PackResult result;
  result.problem = std::move(problem);
  result.diskFull = diskFull;
  return result;
}

PackResult writeFailure(const std::string& what, int error) {
  return failure(what + " (" + std::strerror(error != 0 ? error : EIO) + ")",
                 error == ENOSPC || error == EDQUOT);
}

// How each file goes in: read and deflated here, or streamed.
struct Plan {
  std::vector<FileJob> jobs;
  std::vector<std::optional<std::size_t>> job;  // a file's job, unless streamed
};

Plan plan(const std::vector<FileToPack>& files) {
  Plan result;
  std::uint64_t held = 0;
  for (const FileToPack& file : files) {
    if (file.size <= wholeFileLimit && held + file.size <= memoryBudget) {
      held += file.size;
      result.job.emplace_back(result.jobs.size());
      result.jobs.push_back({file.hostPath, file.size});
    } else {
      result.job.emplace_back();
    }
  }
  return result;
}

std::optional<std::string> openProblemOf(const std::string& path) {
  const ReadOnlyFile file(path);
  if (file.fd < 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace

PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::vector<FileToPack>& files) {
  struct stat oldInfo {};
  const bool exists = ::stat(archivePath.c_str(), &oldInfo) == 0;
  OldArchive old;
  std::vector<OldEntry> oldEntries;
  if (exists) {
    old.reset(unzOpen64(archivePath.c_str()));
    if (!old || !readEntries(old.get(), oldEntries)) {
      return failure("cannot read the archive that is there (not a ZIP archive, or damaged)");
    }
  }

  const Plan how = plan(files);
  const std::vector<PackedData> data = deflateAll(how.jobs, deflateLevel);
  PackResult result;
  std::vector<const FileToPack*> packing;  // the files that could be read
  std::vector<const PackedData*> packed;   // their data, or nullptr when streamed
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PackedData* entry = how.job[i] ? &data[*how.job[i]] : nullptr;
    const std::optional<std::string> problem =
        entry ? (entry->readable ? std::nullopt : std::optional(entry->problem))
              : openProblemOf(files[i].hostPath);
    if (problem) {
      result.unread.push_back({files[i].name, *problem});
    } else {
      packing.push_back(&files[i]);
      packed.push_back(entry);
    }
  }
  if (packing.empty()) {
    result.ok = true;
    return result;
  }

  // Made in memory and written to the temporary file in one go, unless that would
  // hold too much.
  bool streamed = false;
  std::uint64_t held = exists ? static_cast<std::uint64_t>(oldInfo.st_size) : 0;
  for (const PackedData* entry : packed) {
    streamed = streamed || entry == nullptr;
    held += entry != nullptr ? entry->bytes.size() + 128 : 0;
  }
  const bool inMemory = !streamed && held <= memoryBudget;

  std::string temporaryName = join(parentOf(archivePath), std::string(temporaryPrefix) + "XXXXXX");
  const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
  if (fd < 0) return writeFailure("cannot write there", errno);
  ::close(fd);
  TemporaryFile temporary(temporaryName);
  std::vector<unsigned char> memory;
  NewArchive fresh;
  errno = 0;
  if (inMemory) {
    memory.reserve(held + 4096);
    zlib_filefunc64_def functions = memoryFileFunctions(memory);
    fresh.reset(zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions));
  } else {
    fresh.reset(zipOpen64(temporary.path().c_str(), APPEND_STATUS_CREATE));
  }
  if (!fresh) return writeFailure("cannot write the archive", errno);

  std::vector<bool> placed(packing.size(), false);
  std::vector<std::size_t> sourceOf;  // of result.files in packing
  auto addFile = [&](std::size_t i, bool replaced) -> bool {
    const FileToPack& file = *packing[i];
    errno = 0;
    if (packed[i] != nullptr
            ? !writePacked(fresh.get(), file.name, *packed[i])
            : !writeStreamed(fresh.get(), file.name, file.hostPath, streamedLevel)) {
      return false;
    }
    placed[i] = true;
    result.files.push_back({file.name, replaced, 0, 0});
    sourceOf.push_back(i);
    return true;
  };

  for (const OldEntry& entry : oldEntries) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < packing.size() && !match; ++i) {
      if (!placed[i] && dosfs::sameDosName(packing[i]->name, entry.name)) match = i;
    }
    if (match) {
      if (!addFile(*match, true)) return writeFailure("cannot add " + packing[*match]->name, errno);
    } else {
      errno = 0;
      if (!copyEntry(old.get(), entry, fresh.get())) {
        return writeFailure("cannot keep " + entry.name, errno);
      }
    }
  }
  for (std::size_t i = 0; i < packing.size(); ++i) {
    if (!placed[i] && !addFile(i, false)) {
      return writeFailure("cannot add " + packing[i]->name, errno);
    }
  }
  result.entries =
      oldEntries.size() + result.files.size() -
      static_cast<std::size_t>(std::count_if(result.files.begin(), result.files.end(),
                                             [](const PackedFile& file) { return file.replaced; }));
  errno = 0;
  if (zipClose(fresh.release(), nullptr) != ZIP_OK) {
    return writeFailure("cannot write the archive", errno);
  }
  old.reset();
  if (inMemory) {
    if (const int error = writeOut(temporary.path(), memory); error != 0) {
      return writeFailure("cannot write the archive", error);
    }
  }

  if (!drives.fits(archiveDrive, 0, exists ? static_cast<std::uint64_t>(oldInfo.st_size) : 0)) {
    return failure("the archive does not fit on the disk", true);
  }
  // Flushed before it takes the old archive's place, whose kept entries may be the
  // only copy left; a new archive is made again from its files after a crash.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (oldInfo.st_mode & 0777) : (0666 & ~mask);
  if (::chmod(temporary.path().c_str(), mode) != 0 ||
      (exists && !flush(temporary.path(), O_RDONLY))) {
    return writeFailure("cannot write the archive", errno);
  }

  for (std::size_t i = 0; i < result.files.size(); ++i) {
    if (const PackedData* entry = packed[sourceOf[i]]) {
      result.files[i].size = entry->size;
      result.files[i].packedSize = entry->bytes.size();
    }
  }
  if (streamed) {  // what zlib made of the files streamed: as the archive has it
    const OldArchive written(unzOpen64(temporary.path().c_str()));
    for (std::size_t i = 0; i < result.files.size(); ++i) {
      if (packed[sourceOf[i]] != nullptr) continue;
      unz_file_info64 info{};
      if (!written || unzLocateFile(written.get(), result.files[i].name.c_str(), 1) != UNZ_OK ||
          unzGetCurrentFileInfo64(written.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
              UNZ_OK) {
        return failure("cannot read back the archive");
      }
      result.files[i].size = info.uncompressed_size;
      result.files[i].packedSize = info.compressed_size;
    }
  }

  if (::rename(temporary.path().c_str(), archivePath.c_str()) != 0) {
    return writeFailure("cannot put the archive in place", errno);
  }
  temporary.release();
  if (exists) flush(parentOf(archivePath), O_RDONLY | O_DIRECTORY);
  result.ok = true;
  return result;
}

}  // namespace pkzip
