#pragma once
// The files of a host directory as DOS sees them: regular files and links to regular
// files (followed); no subdirectories, no hidden temporaries of moves.

#include <string>
#include <vector>

namespace dosfs {

// Host names, sorted; empty when the directory cannot be read.
std::vector<std::string> dosFiles(const std::string& directory);

}  // namespace dosfs
