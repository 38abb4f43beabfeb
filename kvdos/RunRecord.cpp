/*
 * Settles which file takes the run's record and proves it can be opened before the program starts;
 * the option wins over the inherited variable.
 */
#include "kvdos/RunRecord.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hostio/AppendFile.h"
#include "kvdos/LaunchError.h"

namespace kvdos {

namespace {

// A FIFO with no reader is refused at once rather than waited on.
void checkAppendable(const std::string& file, const std::string& named) {
  const hostio::Fd record = hostio::openForAppending(file, 0600);
  if (!record.valid()) {
    // Saved first, as building the message could change errno.
    const int error = errno;
    throw LaunchError(named + ": cannot be opened for appending: " + std::strerror(error));
  }
}

}  // namespace

std::optional<std::string> runRecordFile(const std::optional<std::string>& option,
                                         const std::string& currentDirectory) {
  if (option) {
    // Neither string may be empty here. "run.log" becomes "/srv/bbs/run.log" in /srv/bbs, and
    // "/run.log" in the root, without a doubled slash.
    const bool inRoot = currentDirectory.back() == '/';
    const std::string file =
        option->front() == '/' ? *option : currentDirectory + (inRoot ? "" : "/") + *option;
    checkAppendable(file, "--log " + *option);
    return file;
  }
  const char* inherited = std::getenv("KVDOS_LOG");
  // An empty variable counts as unset.
  if (inherited != nullptr && *inherited != '\0') {
    checkAppendable(inherited, std::string("KVDOS_LOG=") + inherited);
  }
  return std::nullopt;
}

}  // namespace kvdos
