#pragma once
// A file opened for reading (a link is followed), closed at the end of its scope.
// Opened without waiting, so that a pipe put in a file's place since it was listed
// cannot hang the archiver (the readers refuse what is not a regular file).

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "hostio/Fd.h"
#include "pkzip/Failure.h"

namespace pkzip {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      : file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)),
        openError_(file_.valid() ? 0 : errno) {}

  // Why it cannot be read as a regular file, or nothing with info its status.
  Outcome check(struct stat& info) const {
    if (!file_.valid()) return Failure{{}, openError_};
    if (::fstat(file_.get(), &info) != 0) return systemFailure({}, errno);
    if (!S_ISREG(info.st_mode)) return Failure{"it is no longer a file"};
    return std::nullopt;
  }

  int fd() const { return file_.get(); }  // -1 when it could not be opened

 private:
  hostio::Fd file_;
  int openError_;
};

}  // namespace pkzip
