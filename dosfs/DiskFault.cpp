#include "dosfs/DiskFault.h"

#include <cerrno>

namespace dosfs {

bool isDiskFault(std::uint16_t error) {
  return error == pc::dosError::driveNotReady || error == pc::dosError::readFault;
}

std::optional<std::uint8_t> criticalCodeFor(int errnum, std::uint8_t ioError) {
  switch (errnum) {
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return pc::criticalCode::notReady;
    case EIO:
      return ioError;
    default:
      return std::nullopt;
  }
}

std::uint8_t criticalCodeFor(std::uint16_t error, int hostError, std::uint8_t ioError) {
  if (error == pc::dosError::driveNotReady) return pc::criticalCode::notReady;
  // An errno with no code of its own, such as EACCES or 0, becomes a general failure here.
  return criticalCodeFor(hostError, ioError).value_or(pc::criticalCode::generalFailure);
}

pc::CriticalError diskCriticalError(std::uint8_t code, char drive) {
  // 'A' gives 0 and 'C' gives 2; a drive of 0 also gives 2.
  const std::uint8_t number =
      drive >= 'A' && drive <= 'Z' ? static_cast<std::uint8_t>(drive - 'A') : 2;
  return pc::CriticalError{code, true, 0, number};
}

pc::Bytes notReadyMessage(char drive, DiskAccess access) {
  return pc::Bytes("Not ready ") + (access == DiskAccess::Writing ? "writing" : "reading") +
         " drive " + drive;
}

}  // namespace dosfs
