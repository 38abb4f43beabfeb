#pragma once
// Where the stand-ins lie, found from the launcher's own file, so that an installed
// tree works wherever it is put and a build tree works as built. The programs
// themselves are the launcher's own: it runs them in its process.

#include <string>

namespace kvdos {

struct Installation {
  std::string standInDirectory;  // the interpreter (command) and the archiver (pkzip)
};

// The launcher's own file, from /proc/self/exe. Throws LaunchError.
std::string launcherFile();

// launcherFile lies in P/bin and the stand-ins in standInsFromBin, relative to P/bin
// (../libexec/kvdos), or, in a build tree, beside it. Throws LaunchError naming the
// first stand-in that is missing (notFound) or cannot be run (cannotRun).
Installation findInstallation(const std::string& launcherFile, const std::string& standInsFromBin);

}  // namespace kvdos
