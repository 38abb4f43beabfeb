#pragma once
// DOS file names in a host directory: matched exactly first, then regardless of the
// case of ASCII letters, as a case-insensitive DOS file system would.

#include <cstdint>
#include <string>

#include "pc/Types.h"

namespace pc::host {

struct Lookup {
  std::string path;         // the host path to open (also when the file is missing)
  std::uint16_t error = 0;  // 3 when a directory on the way does not exist
};

// name is relative (components separated by '\' or '/'); characters beyond ASCII
// are code page 437 and looked for as their UTF-8 glyphs. A drive or a root-relative
// name gives error 3: those are resolved through the drive map, not here.
Lookup findFile(const std::string& directory, BytesView name);

}  // namespace pc::host
