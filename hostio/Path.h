#pragma once
// Host path text: joining names, a path's parent, and telling whether one path lies
// within another. The paths are absolute and normal (no "." or ".." parts, no
// doubled or trailing slash but for "/" itself).

#include <string>

namespace hostio {

// The host path of name in directory (directory + "/" + name, without doubling a
// slash).
std::string pathIn(const std::string& directory, const std::string& name);

// The directory holding path ("/" for a name in the root). Pre: path has a slash.
std::string parentOf(const std::string& path);

// Whether path is root itself or lies below it.
bool isWithin(const std::string& path, const std::string& root);

// root with rest ("" or "/a/b") appended, normal again.
std::string normalJoin(const std::string& root, const std::string& rest);

}  // namespace hostio
