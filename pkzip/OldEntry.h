#pragma once
// One entry of an existing archive as an update needs it, and what takes the
// entries as they are read.

#include <cstdint>
#include <functional>
#include <string_view>

namespace pkzip {

struct OldEntry {
  std::uint64_t index = 0;       // its place in the directory
  std::uint64_t record = 0;      // where its central record starts in the directory
  std::uint32_t recordSize = 0;  // the record with its name, extra field and comment
  std::uint32_t modified = 0;    // DOS date and time, the date in the high half
  std::uint64_t localOffset = 0;
  std::uint64_t span = 0;  // the local record: header, data and data descriptor

  friend bool operator==(const OldEntry&, const OldEntry&) = default;
};

// Takes each entry with its name (within a buffer of the reader's: copied if kept).
using OldEntrySink = std::function<void(const OldEntry& entry, std::string_view name)>;

}  // namespace pkzip
