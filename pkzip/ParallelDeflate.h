#pragma once
// Deflates many files at once on the machine's cores: each file is independent.

#include <cstdint>
#include <string>
#include <vector>

#include "pkzip/FileDeflater.h"

namespace pkzip {

struct FileJob {
  std::string path;
  std::uint64_t sizeHint = 0;  // the size when listed, to start the largest first
};

// The files' data in the order of jobs: small files deflated whole (libdeflate),
// large ones in pieces. The largest work is started first, so that no big piece
// finishes alone at the end.
std::vector<PackedData> deflateAll(const std::vector<FileJob>& jobs, int level);

// The cores this process may run on.
unsigned usableCores();

}  // namespace pkzip
