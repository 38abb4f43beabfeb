#include "pkzip/ZipPacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "dosfs/DosPath.h"

namespace pkzip {

namespace {

constexpr zip_uint32_t compressionLevel = 6;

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

PackResult failure(std::string problem, bool diskFull = false) {
  PackResult result;
  result.problem = std::move(problem);
  result.diskFull = diskFull;
  return result;
}

}  // namespace

PackResult packFiles(const dosfs::Drives& drives, char archiveDrive, const std::string& archivePath,
                     const std::string& directory, const std::vector<std::string>& files) {
  struct stat oldInfo {};
  const bool exists = ::stat(archivePath.c_str(), &oldInfo) == 0;
  Archive old;
  if (exists) {
    int code = 0;
    old.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
    if (!old) return failure("cannot read the archive that is there (" + openProblem(code) + ")");
  }

  std::string temporaryName = join(parentOf(archivePath), ".kvzip-XXXXXX");
  const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return failure(std::string("cannot write there (") + std::strerror(error) + ")",
                   error == ENOSPC || error == EDQUOT);
  }
  ::close(fd);
  TemporaryFile temporary(temporaryName);
  int code = 0;
  Archive fresh(zip_open(temporary.path().c_str(), ZIP_TRUNCATE, &code));
  if (!fresh) return failure("cannot write the archive (" + openProblem(code) + ")");

  PackResult result;
  std::vector<bool> placed(files.size(), false);
  std::vector<zip_uint64_t> indexes;  // of result.files in the new archive
  auto addFile = [&](std::size_t i, bool replaced) -> bool {
    zip_source_t* source = zip_source_file(fresh.get(), join(directory, files[i]).c_str(), 0, 0);
    if (source == nullptr) return false;
    const zip_int64_t index = zip_file_add(fresh.get(), files[i].c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    if (zip_set_file_compression(fresh.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 compressionLevel) != 0) {
      return false;
    }
    placed[i] = true;
    result.files.push_back({files[i], replaced, 0, 0});
    indexes.push_back(static_cast<zip_uint64_t>(index));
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
      for (std::size_t i = 0; i < files.size() && !match; ++i) {
        if (!placed[i] && dosfs::sameDosName(files[i], name)) match = i;
      }
      if (match) {
        if (!addFile(*match, true)) return failure("cannot add " + files[*match]);
        continue;
      }
      zip_source_t* source = zip_source_zip(fresh.get(), old.get(), index, 0, 0, -1);
      if (source == nullptr || zip_file_add(fresh.get(), name, source, ZIP_FL_ENC_GUESS) < 0) {
        if (source != nullptr) zip_source_free(source);
        return failure(std::string("cannot keep ") + name + " (" + zipProblem(fresh.get()) + ")");
      }
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!placed[i] && !addFile(i, false)) {
      return failure("cannot add " + files[i] + " (" + zipProblem(fresh.get()) + ")");
    }
  }

  if (zip_close(fresh.get()) != 0) {
    return failure("cannot write the archive (" + zipProblem(fresh.get()) + ")",
                   zipDiskFull(fresh.get()));
  }
  fresh.release();  // zip_close freed it
  old.reset();

  if (!drives.fits(archiveDrive, 0, exists ? static_cast<std::uint64_t>(oldInfo.st_size) : 0)) {
    return failure("the archive does not fit on the disk", true);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (oldInfo.st_mode & 0777) : (0666 & ~mask);
  if (::chmod(temporary.path().c_str(), mode) != 0 || !flush(temporary.path(), O_RDONLY)) {
    return failure(std::string("cannot write the archive (") + std::strerror(errno) + ")");
  }

  // Sizes as the new archive holds them.
  {
    Archive written(zip_open(temporary.path().c_str(), ZIP_RDONLY, &code));
    if (!written) return failure("cannot read back the archive (" + openProblem(code) + ")");
    result.entries = static_cast<std::uint64_t>(zip_get_num_entries(written.get(), 0));
    for (std::size_t i = 0; i < result.files.size(); ++i) {
      zip_stat_t info;
      if (zip_stat_index(written.get(), indexes[i], 0, &info) != 0) {
        return failure("cannot read back the archive (" + zipProblem(written.get()) + ")");
      }
      result.files[i].size = info.size;
      result.files[i].packedSize = info.comp_size;
    }
  }

  if (::rename(temporary.path().c_str(), archivePath.c_str()) != 0) {
    const int error = errno;
    return failure(std::string("cannot put the archive in place (") + std::strerror(error) + ")");
  }
  temporary.release();
  flush(parentOf(archivePath), O_RDONLY | O_DIRECTORY);
  result.ok = true;
  return result;
}

}  // namespace pkzip
