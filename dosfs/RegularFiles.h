#pragma once
// The regular files of a host directory: no subdirectories, no links.

#include <string>
#include <vector>

namespace dosfs {

// Host names, sorted; empty when the directory cannot be read.
std::vector<std::string> regularFiles(const std::string& directory);

// The host path of name in directory.
std::string pathIn(const std::string& directory, const std::string& name);

}  // namespace dosfs
