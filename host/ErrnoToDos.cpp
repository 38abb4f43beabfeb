/*
 * Folds the many errno values of failed host calls into a few DOS error codes by one switch, with
 * no state.
 */
#include "host/ErrnoToDos.h"

#include <cerrno>

#include "pc/Types.h"

namespace pc::host {

std::uint16_t dosErrorFor(int errnum) {
  switch (errnum) {
    case ENOENT:
      return dosError::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dosError::pathNotFound;
    case EMFILE:
    case ENFILE:
      return dosError::tooManyOpenFiles;
    case EBADF:
      return dosError::invalidHandle;
    case ENOMEM:
      return dosError::notEnoughMemory;
    case ETXTBSY:
    case EBUSY:
      return dosError::sharingViolation;
    // 0 lands here too, so this is for use only after a failure.
    default:
      return dosError::accessDenied;  // EACCES, EPERM, EISDIR, EROFS and the rest
  }
}

}  // namespace pc::host
