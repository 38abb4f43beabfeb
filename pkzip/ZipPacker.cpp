#include "pkzip/ZipPacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "dosfs/DosPath.h"
#include "pkzip/DeflatedSource.h"
#include "pkzip/ParallelDeflate.h"

namespace pkzip {

namespace {

// libdeflate's level 6 makes archives a little smaller than zlib's level 6 in about
// half the time.
constexpr int deflateLevel = 6;
// Files are read whole and deflated in memory up to these sizes; the rest is left
// to libzip, which streams it (zlib at level 6) in little memory.
constexpr std::uint64_t wholeFileLimit = 64ull << 20;
constexpr std::uint64_t memoryBudget = 256ull << 20;
constexpr zip_uint32_t streamedLevel = 6;

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& directory, const std::string& name) {
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::string zipProblem(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

bool zipDiskFull(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  const int system = zip_error_code_system(error);
  return zip_error_system_type(error) == ZIP_ET_SYS && (system == ENOSPC || system == EDQUOT);
}

std::string openProblem(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool flush(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::fsync(fd) == 0 || ((flags & O_DIRECTORY) != 0 && errno == EINVAL);
  ::close(fd);
  return done;
}

// Removes the temporary file unless released, and closes its descriptor.
class TemporaryFile {
 public:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  int descriptor() const { return fd_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
  int fd_;
};

struct SourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using MemoryArchive = std::unique_ptr<zip_source_t, SourceFreer>;

// Writes the archive held in memory to fd; 0, or the error number.
int copyOut(zip_source_t* memory, int fd) {
  if (zip_source_open(memory) != 0) return ENOMEM;
  constexpr std::size_t chunkSize = 256 * 1024;
  const std::unique_ptr<char[]> chunk(new char[chunkSize]);  // not cleared: only read into
  int error = 0;
  for (;;) {
    const zip_int64_t got = zip_source_read(memory, chunk.get(), chunkSize);
    if (got <= 0) {
      error = got < 0 ? EIO : 0;
      break;
    }
    for (zip_int64_t done = 0; done < got && error == 0;) {
      const ssize_t n = ::write(fd, chunk.get() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno != EINTR) error = errno;
      if (n > 0) done += n;
    }
    if (error != 0) break;
  }
  zip_source_close(memory);
  return error;
}

PackResult failure(std::string problem, bool diskFull = false) {
  PackResult result;
  result.problem = std::move(problem);
  result.diskFull = diskFull;
  return result;
}

// How each file goes in: read and deflated here, or streamed by libzip.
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string(std::strerror(errno));
  ::close(fd);
  return std::nullopt;
}

}  // namespace

PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::vector<FileToPack>& files) {
  struct stat oldInfo {};
  const bool exists = ::stat(archivePath.c_str(), &oldInfo) == 0;
  Archive old;
  if (exists) {
    int code = 0;
    old.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
    if (!old) return failure("cannot read the archive that is there (" + openProblem(code) + ")");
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

  // Written to memory and from there to the temporary file in one go, unless that
  // would hold too much: on a file libzip rewrites each entry's header in place, a
  // few system calls an entry.
  bool streamed = false;
  std::uint64_t held = exists ? static_cast<std::uint64_t>(oldInfo.st_size) : 0;
  for (const PackedData* entry : packed) {
    streamed = streamed || entry == nullptr;
    held += entry != nullptr ? entry->bytes.size() : 0;
  }
  const bool inMemory = !streamed && held <= memoryBudget;

  std::string temporaryName = join(parentOf(archivePath), ".kvzip-XXXXXX");
  const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return failure(std::string("cannot write there (") + std::strerror(error) + ")",
                   error == ENOSPC || error == EDQUOT);
  }
  TemporaryFile temporary(temporaryName, inMemory ? fd : -1);
  if (!inMemory) ::close(fd);  // libzip writes a file of its own and renames it there
  Archive fresh;
  MemoryArchive memory;
  if (inMemory) {
    zip_error_t error;
    zip_error_init(&error);
    memory.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (memory) fresh.reset(zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error));
    const std::string problem = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!fresh) return failure("cannot write the archive (" + problem + ")");
    zip_source_keep(memory.get());  // read after the archive is closed
  } else {
    int code = 0;
    fresh.reset(zip_open(temporary.path().c_str(), ZIP_TRUNCATE, &code));
    if (!fresh) return failure("cannot write the archive (" + openProblem(code) + ")");
  }

  std::vector<bool> placed(packing.size(), false);
  std::vector<zip_uint64_t> indexes;  // of result.files in the new archive
  std::vector<std::size_t> sourceOf;  // of result.files in packing
  auto addFile = [&](std::size_t i, bool replaced) -> bool {
    const FileToPack& file = *packing[i];
    zip_source_t* source = nullptr;
    if (packed[i] != nullptr) {
      source = deflatedSource(fresh.get(), *packed[i]);
    } else {
      source = zip_source_file(fresh.get(), file.hostPath.c_str(), 0, 0);
    }
    if (source == nullptr) return false;
    const zip_int64_t index =
        zip_file_add(fresh.get(), file.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // An entry of data already made keeps its method; libzip compresses what it streams.
    if (packed[i] != nullptr
            ? packed[i]->stored && zip_set_file_compression(fresh.get(), at, ZIP_CM_STORE, 0) != 0
            : zip_set_file_compression(fresh.get(), at, ZIP_CM_DEFLATE, streamedLevel) != 0) {
      return false;
    }
    placed[i] = true;
    result.files.push_back({file.name, replaced, 0, 0});
    indexes.push_back(at);
    sourceOf.push_back(i);
    return true;
  };

  if (old) {
    const zip_int64_t count = zip_get_num_entries(old.get(), 0);
    for (zip_int64_t entry = 0; entry < count; ++entry) {
      const auto index = static_cast<zip_uint64_t>(entry);
      // Names as UTF-8 (libzip converts those stored in code page 437) and added back
      // the same way, so that an entry keeps its name whatever its encoding.
      const char* name = zip_get_name(old.get(), index, 0);
      if (name == nullptr)
        return failure("cannot read the archive (" + zipProblem(old.get()) + ")");
      std::optional<std::size_t> match;
      for (std::size_t i = 0; i < packing.size() && !match; ++i) {
        if (!placed[i] && dosfs::sameDosName(packing[i]->name, name)) match = i;
      }
      if (match) {
        if (!addFile(*match, true)) return failure("cannot add " + packing[*match]->name);
        continue;
      }
      zip_source_t* source = zip_source_zip(fresh.get(), old.get(), index, 0, 0, -1);
      if (source == nullptr || zip_file_add(fresh.get(), name, source, ZIP_FL_ENC_GUESS) < 0) {
        if (source != nullptr) zip_source_free(source);
        return failure(std::string("cannot keep ") + name + " (" + zipProblem(fresh.get()) + ")");
      }
    }
  }
  for (std::size_t i = 0; i < packing.size(); ++i) {
    if (!placed[i] && !addFile(i, false)) {
      return failure("cannot add " + packing[i]->name + " (" + zipProblem(fresh.get()) + ")");
    }
  }

  result.entries = static_cast<std::uint64_t>(zip_get_num_entries(fresh.get(), 0));
  if (zip_close(fresh.get()) != 0) {
    return failure("cannot write the archive (" + zipProblem(fresh.get()) + ")",
                   zipDiskFull(fresh.get()));
  }
  fresh.release();  // zip_close freed it
  old.reset();
  if (inMemory) {
    const int error = copyOut(memory.get(), temporary.descriptor());
    if (error != 0) {
      return failure(std::string("cannot write the archive (") + std::strerror(error) + ")",
                     error == ENOSPC || error == EDQUOT);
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
    return failure(std::string("cannot write the archive (") + std::strerror(errno) + ")");
  }

  for (std::size_t i = 0; i < result.files.size(); ++i) {
    if (const PackedData* entry = packed[sourceOf[i]]) {
      result.files[i].size = entry->size;
      result.files[i].packedSize = entry->bytes.size();
    }
  }
  if (streamed) {  // what libzip made of the files it streamed
    int code = 0;
    Archive written(zip_open(temporary.path().c_str(), ZIP_RDONLY, &code));
    if (!written) return failure("cannot read back the archive (" + openProblem(code) + ")");
    for (std::size_t i = 0; i < result.files.size(); ++i) {
      zip_stat_t info;
      if (packed[sourceOf[i]] == nullptr) {
        if (zip_stat_index(written.get(), indexes[i], 0, &info) != 0) {
          return failure("cannot read back the archive (" + zipProblem(written.get()) + ")");
        }
        result.files[i].size = info.size;
        result.files[i].packedSize = info.comp_size;
      }
    }
  }

  if (::rename(temporary.path().c_str(), archivePath.c_str()) != 0) {
    const int error = errno;
    return failure(std::string("cannot put the archive in place (") + std::strerror(error) + ")");
  }
  temporary.release();
  if (exists) flush(parentOf(archivePath), O_RDONLY | O_DIRECTORY);
  result.ok = true;
  return result;
}

}  // namespace pkzip
