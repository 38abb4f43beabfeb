#pragma once
// What a host path names, as stat (following links) sees it.

#include <string>

namespace hostio {

// Whether path names a directory; false too when it cannot be examined.
bool isDirectory(const std::string& path);
// The same; error gets 0, or the errno of the stat that failed.
bool isDirectory(const std::string& path, int& error);

// Whether this process may enter the directory path (search permission) and, with
// listing, also read its entries, by its effective user and groups: 0, or the
// errno that refuses it (EACCES for a permission that is missing).
int directoryAccessError(const std::string& path, bool listing);

// Whether both paths name the same file (device and inode); false when either
// cannot be examined.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace hostio
