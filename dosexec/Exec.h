#pragma once
// Checking that a host file can be started, and starting it.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/FileIdentity.h"
#include "pc/Dos.h"

namespace dosexec {

// The two halves of starting a program (ChildStart), shared with the command
// interpreter, which starts programs the same way without a terminal of its own to
// lend.

struct LoadCheck {
  // 0; 2 no such file; 3 a directory on its path is missing; 5 a directory, or not
  // executable; 11 not a program for this machine (neither an executable of its
  // kind nor a script whose interpreter can run); readFault with hostError (errno)
  // when reading it failed.
  std::uint16_t error = 0;
  int hostError = 0;
  dosfs::FileIdentity identity;  // of the file checked, when it exists
};
// Whether hostPath names a program the system can start.
LoadCheck checkLoadable(const std::string& hostPath);

struct ChildRun {
  std::uint16_t error = 0;  // 0 once it ran; 8 no memory to start it; 2, 3, 11, or 5
  int exitStatus = 0;       // its exit status, or 128 + the signal that ended it
  int signal = 0;           // the signal that ended it, or 0
};
// Starts hostPath with the arguments after it in hostDirectory, with this process's
// environment, and waits for it. Meanwhile SIGINT and SIGQUIT leave this process
// alone; the child gets them at their defaults, with no signal blocked. An exit
// status of 127 is what a start failing after the fork leaves: it counts as error 5.
ChildRun spawnChild(const std::string& hostPath, const std::vector<std::string>& arguments,
                    const std::string& hostDirectory);

// A terminal a child is started on: its slave device's path, which becomes the
// child's controlling terminal in a session of the child's own, and which of the
// standard handles 0, 1 and 2 it replaces (the others are inherited as they are).
struct ChildDevice {
  std::string path;
  std::array<bool, 3> replaces{true, true, true};
};

struct ChildStarted {
  std::uint16_t error = 0;  // as ChildRun's
  pid_t pid = -1;
};
// Starts hostPath as spawnChild does, without waiting, on device: the child is the
// leader of a new session whose controlling terminal is the device, with every
// signal at its default and none blocked. Reap it with childRunOf on its status.
ChildStarted startChildOn(const std::string& hostPath, const std::vector<std::string>& arguments,
                          const std::string& hostDirectory, const ChildDevice& device);
// How a child whose wait status is status ended.
ChildRun childRunOf(int status);

}  // namespace dosexec
