#pragma once
// A directory open for reading its entries, closed when it goes.

#include <dirent.h>

#include <string>

namespace hostio {

class Directory {
 public:
  explicit Directory(const std::string& path);
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool isOpen() const { return dir_ != nullptr; }
  // The errno of the open, 0 when it is open.
  int openError() const { return openError_; }
  // The next entry's name ("." and ".." among them), or nullptr at the end or on a
  // read error (readError()). The name lasts until the next call.
  const char* next();
  // The errno of a failed read, 0 when the entries ran out.
  int readError() const { return readError_; }

 private:
  DIR* dir_;
  int openError_ = 0;
  int readError_ = 0;
};

}  // namespace hostio
