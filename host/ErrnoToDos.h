#pragma once
// Host errors as DOS reports them.

#include <cstdint>
#include <optional>

namespace pc::host {

// The DOS error for a failed open or read (2 missing, 3 no such path, 4 too many open
// files, 5 access denied, ...).
std::uint16_t dosErrorFor(int errnum);

// The critical-error code for a fault DOS hands to its critical-error handler rather
// than returning it: 2 (not ready) for a device or medium that is not there, 0x0C
// (general failure) for an I/O error; none for ordinary errors.
std::optional<std::uint8_t> criticalCodeFor(int errnum);

}  // namespace pc::host
