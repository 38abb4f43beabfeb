#pragma once
// The error raised when the drive map or the session state cannot be used.

#include <stdexcept>
#include <string>

namespace dosfs {

// A fault in KVDOS_DRIVES, in the session state file or in its directory. The message
// is complete and meant for the sysop ("drive session state /tmp/...: line 2: ...").
class DriveError : public std::runtime_error {
 public:
  explicit DriveError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dosfs
