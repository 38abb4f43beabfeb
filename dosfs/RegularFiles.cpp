#include "dosfs/RegularFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "dosfs/MoveTemporary.h"

namespace dosfs {

namespace {

std::vector<std::string> listing(const std::string& directory, bool followLinks) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || isMoveTemporary(name)) continue;
    const std::string path = pathIn(directory, name);
    struct stat info {};
    const int found = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (found == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string pathIn(const std::string& directory, const std::string& name) {
  return (directory == "/" ? "" : directory) + "/" + name;
}

std::vector<std::string> dosFiles(const std::string& directory) {
  return listing(directory, true);
}

std::vector<std::string> regularFiles(const std::string& directory) {
  return listing(directory, false);
}

}  // namespace dosfs
