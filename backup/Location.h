#pragma once
// The address a failure report gives for the failing step: a fixed pair of 16-bit
// values derived from the call site of the operation that failed.

#include <cstdint>

#include "backup/Site.h"

namespace backup {

struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

// The segment comes from the source file's name (not its directory, so the pair is
// the same in every build tree), the offset from the line of the call.
Location locationOf(const Site& site);

}  // namespace backup
