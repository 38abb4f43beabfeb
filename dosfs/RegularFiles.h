#pragma once
// Listings of a host directory's files. Neither holds subdirectories or the hidden
// temporaries of moves.

#include <string>
#include <vector>

namespace dosfs {

// The files as DOS sees them: regular files and links to regular files (followed).
// Host names, sorted; empty when the directory cannot be read.
std::vector<std::string> dosFiles(const std::string& directory);

// Regular files only, links left out. Host names, sorted; empty when the directory
// cannot be read.
std::vector<std::string> regularFiles(const std::string& directory);

// The host path of name in directory.
std::string pathIn(const std::string& directory, const std::string& name);

}  // namespace dosfs
