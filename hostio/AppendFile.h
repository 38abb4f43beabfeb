#pragma once
// A file opened for appending (created with mode, less the umask, where missing),
// close-on-exec and never as a controlling terminal. It is opened non-blocking, so
// that a FIFO nobody reads is refused at once (ENXIO) rather than waited on, and
// blocking again after.

#include <sys/types.h>

#include <string>

#include "hostio/Fd.h"

namespace hostio {

// Not valid, with errno set, when it cannot be opened.
Fd openForAppending(const std::string& path, mode_t mode);

}  // namespace hostio
