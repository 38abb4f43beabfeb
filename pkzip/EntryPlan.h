#pragma once
// The entries of the new archive in their order: each old entry whose name no file
// replaces is kept where it stood, a file replacing entries of its name takes the
// place of the first of them, and the other files follow. Names compare as DOS
// compares them (ignoring case); a name the old archive holds more than once is
// there once afterwards, and named.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/PackList.h"

namespace pkzip {

class OldArchive;

struct Step {
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t file = none;  // the file to pack here, if any
  // The old entry kept here; with a file, the one kept when it cannot be read.
  std::uint32_t old = none;
  bool replaces = false;  // the file replaces entries of its name
};

struct Duplicate {
  std::string name;
  std::uint64_t count = 0;
  bool replaced = false;  // a packed file replaces them all, else the newest is kept
};

struct EntryPlan {
  std::vector<Step> steps;
  std::vector<Duplicate> duplicates;  // sorted by name
};

// old: the archive that is there, or nullptr.
EntryPlan planEntries(const OldArchive* old, const std::vector<FileToPack>& files);

}  // namespace pkzip
