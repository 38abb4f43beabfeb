/*
 * Tries an open without a name first, then a temporary whose name is removed while its descriptor
 * stays open.
 */
#include "pkzip/UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pkzip/ArchiveTemporary.h"

namespace pkzip {

hostio::Fd unnamedFile(const std::string& directory, int& error, const OpenUnnamed& openUnnamed) {
  hostio::Fd fd(openUnnamed ? openUnnamed(directory)
                            : ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  std::string path;
  hostio::Fd named(createArchiveTemporary(directory, path));
  if (!named.valid()) {
    // The errno is the fallback's, not the first open's; success leaves error untouched.
    error = errno;
    return named;
  }
  ::unlink(path.c_str());
  return named;
}

}  // namespace pkzip
