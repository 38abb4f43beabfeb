#include "hostio/Directory.h"

#include <cerrno>

namespace hostio {

Directory::Directory(const std::string& path) : dir_(::opendir(path.c_str())) {
  if (dir_ == nullptr) openError_ = errno;
}

Directory::~Directory() {
  if (dir_ != nullptr) ::closedir(dir_);
}

const char* Directory::next() {
  if (dir_ == nullptr) return nullptr;
  errno = 0;  // readdir tells the end from a failure only by errno
  if (const dirent* entry = ::readdir(dir_)) return entry->d_name;
  readError_ = errno;
  return nullptr;
}

}  // namespace hostio
