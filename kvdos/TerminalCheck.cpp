/*
 * Opens the controlling terminal itself, so redirected standard streams do not matter, and
 * compares its size with the least that the programs' host accepts.
 */
#include "kvdos/TerminalCheck.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/Geometry.h"
#include "hostio/Fd.h"
#include "kvdos/LaunchError.h"

namespace kvdos {

void checkTerminal(const std::string& program) {
  const hostio::Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) {
    const int error = errno;
    throw LaunchError(program + " needs a terminal: /dev/tty: " + std::strerror(error));
  }
  winsize size{};
  // Zero columns or rows count as unknown, just like a failed ioctl, and the comparison below is
  // then skipped.
  const bool known =
      ::ioctl(tty.get(), TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0;
  const pc::host::Geometry least = pc::host::smallestTerminal;
  if (known && (size.ws_col < least.columns || size.ws_row < least.rows)) {
    throw LaunchError(program + " needs a terminal of at least " + std::to_string(least.columns) +
                      "x" + std::to_string(least.rows) + "; this one is " +
                      std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row));
  }
}

}  // namespace kvdos
