/*
 * Turns error numbers into failures and their text. A 0 means success to failureOf but is made EIO
 * by systemFailure, whose result thus always carries a number.
 */
#include "pkzip/Failure.h"

#include <cerrno>
#include <cstring>

namespace pkzip {

std::string Failure::text() const {
  if (error == 0) return what;
  if (what.empty()) return std::strerror(error);
  return what + " (" + std::strerror(error) + ")";
}

Failure systemFailure(std::string what, int error) {
  if (error == 0) error = EIO;
  return Failure{std::move(what), error, error == ENOSPC || error == EDQUOT};
}

Outcome failureOf(std::string what, int error) {
  if (error == 0) return std::nullopt;
  return systemFailure(std::move(what), error);
}

}  // namespace pkzip
