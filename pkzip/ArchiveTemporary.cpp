/*
 * Names, creates and clears up the temporary files in which archives are built, leaving creation
 * and locking to dosfs. A name's form marks a file as a candidate; its lock state then tells what
 * has become of it.
 */
#include "pkzip/ArchiveTemporary.h"

#include <algorithm>
#include <cctype>

#include "dosfs/MoveTemporary.h"

namespace pkzip {

namespace {

constexpr std::string_view prefix = ".kvzip-";
constexpr std::size_t letters = 6;
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string freshName() {
  return std::string(prefix) + dosfs::randomLetters(letters, alphabet);
}

// The test and the maker travel together and must agree, or new files would not be recognised
// later.
constexpr dosfs::TemporaryNames archiveNames{&isArchiveTemporaryName, &freshName};

}  // namespace

bool isArchiveTemporaryName(std::string_view name) {
  // The length is checked first, which keeps the iterator offset below in range; ".kvzip-a1B2c3"
  // passes with 7 + 6 characters.
  return name.size() == prefix.size() + letters && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

int createArchiveTemporary(const std::string& directory, std::string& path) {
  return dosfs::createLockedTemporary(directory, archiveNames, path);
}

dosfs::TemporaryState temporaryState(const std::string& path, std::string_view name) {
  // Names of dosfs's move temporaries count here too, and other files are answered without looking
  // at their locks.
  if (!isArchiveTemporaryName(name) && !dosfs::hasMoveTemporaryForm(name)) {
    return dosfs::TemporaryState::notOne;
  }
  return dosfs::lockStateOf(path);
}

void removeStaleArchiveTemporaries(const std::string& directory) {
  dosfs::removeStaleTemporaries(directory, archiveNames);
}

}  // namespace pkzip
