#include "dosfs/RegularFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "dosfs/MoveTemporary.h"

namespace dosfs {

std::vector<std::string> dosFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || isMoveTemporary(name)) continue;
    struct stat info {};
    if (::stat(pathIn(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dosfs
