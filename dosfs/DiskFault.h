#pragma once
// Faults of a disk that DOS hands to the critical-error handler rather than
// returning them, and the one map from host errors to critical-error codes.

#include <cstdint>
#include <optional>

#include "pc/Dos.h"
#include "pc/Types.h"

namespace dosfs {

// Whether a resolution's error (ResolvedPath::error) is a fault of the disk:
// drive not ready, or a read fault of the host.
bool isDiskFault(std::uint16_t error);

// The critical-error code for errno of a failed host call: notReady for a device or
// medium that is not there, ioError for EIO (generalFailure unless the caller knows
// the failed call read the disk); none for ordinary errors.
std::optional<std::uint8_t> criticalCodeFor(
    int errnum, std::uint8_t ioError = pc::criticalCode::generalFailure);

// The critical-error code of a disk fault (isDiskFault(error)) with its errno.
std::uint8_t criticalCodeFor(std::uint16_t error, int hostError,
                             std::uint8_t ioError = pc::criticalCode::generalFailure);

// The critical error of a disk fault on drive ('A'..'Z'; C: for anything else).
pc::CriticalError diskCriticalError(std::uint8_t code, char drive);

enum class DiskAccess { Reading, Writing };

// What DOS says of a drive that is not ready: "Not ready writing drive A".
pc::Bytes notReadyMessage(char drive, DiskAccess access);

}  // namespace dosfs
