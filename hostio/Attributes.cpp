/*
 * Matches four errno values; any other, such as EIO, is a real failure.
 */
#include "hostio/Attributes.h"

#include <cerrno>

namespace hostio {

bool attributesRefused(int error) {
  return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace hostio
