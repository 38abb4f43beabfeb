#pragma once
// A reason not to start the program, told to the sysop as one line.

#include <stdexcept>

namespace kvdos {

struct LaunchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kvdos
