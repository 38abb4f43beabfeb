#pragma once
// What an update of an archive did: whether it was written, what was packed, left
// out and found twice.

#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/PackList.h"
#include "pkzip/RecordSorter.h"
#include "pkzip/RecordSpill.h"

namespace pkzip {

struct PackResult {
  // workDirectory: where its lists may go past their memory (the archive's own).
  explicit PackResult(const std::string& workDirectory = {});

  bool ok = false;  // the archive was written, or there was nothing to write
  bool diskFull = false;
  std::string problem;             // what went wrong, when not ok
  RecordSpill packed;              // encoded PackedFiles, in the order of the archive
  std::vector<UnreadFile> unread;  // left out: they could not be read
  RecordSorter duplicates;         // encoded Duplicates: names the old archive held twice
  std::uint64_t entries = 0;       // entries of the archive in all
};

}  // namespace pkzip
