#pragma once
// A reason not to start the program, told to the sysop as one line, with the exit
// status the launcher ends with: as env and timeout end, 125 for a refusal of its
// own, 126 for a program it found but cannot run, 127 for one it cannot find.

#include <stdexcept>
#include <string>

namespace kvdos {

enum LaunchStatus : int { refused = 125, cannotRun = 126, notFound = 127 };

class LaunchError : public std::runtime_error {
 public:
  explicit LaunchError(const std::string& what, LaunchStatus status = refused)
      : std::runtime_error(what), status_(status) {}
  LaunchStatus status() const { return status_; }

 private:
  LaunchStatus status_;
};

}  // namespace kvdos
