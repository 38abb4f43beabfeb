#pragma once
// The descriptors this process holds open, read from /proc/self/fd (without the one
// that reads it), for tests that something closes what it opened.

#include <dirent.h>

#include <cstdlib>
#include <set>

namespace kvtest {

inline std::set<int> openDescriptors() {
  std::set<int> open;
  DIR* list = ::opendir("/proc/self/fd");
  if (list == nullptr) return open;
  const int own = ::dirfd(list);
  while (const dirent* entry = ::readdir(list)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) open.insert(fd);
  }
  ::closedir(list);
  return open;
}

}  // namespace kvtest
