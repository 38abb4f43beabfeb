#pragma once
// Host errors as DOS reports them.

#include <cstdint>

namespace pc::host {

// The DOS error for a failed open or read (2 missing, 3 no such path, 4 too many open
// files, 5 access denied, ...).
std::uint16_t dosErrorFor(int errnum);
// (The critical-error codes of disk faults: dosfs/DiskFault.h.)

}  // namespace pc::host
