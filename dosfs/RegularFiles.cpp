/*
 * Filters a host directory's entries by name, then by file type, and sorts the survivors by byte
 * value.
 */
#include "dosfs/RegularFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "dosfs/MoveTemporary.h"
#include "hostio/Directory.h"
#include "hostio/Path.h"

namespace dosfs {

std::vector<std::string> dosFiles(const std::string& directory) {
  std::vector<std::string> names;
  hostio::Directory dir(directory);
  while (const char* entry = dir.next()) {
    const std::string name = entry;
    if (name == "." || name == ".." || isMoveTemporary(name)) continue;
    struct stat info {};
    // stat follows links, so a dangling link fails here and is left out.
    if (::stat(hostio::pathIn(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dosfs
