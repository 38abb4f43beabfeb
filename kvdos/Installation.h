#pragma once
// Where the programs and the stand-ins lie, found from the launcher's own file, so
// that an installed tree works wherever it is put and a build tree works as built.

#include <string>

namespace kvdos {

struct Installation {
  std::string programFile;       // the program to run: P/bin/KVBACK10 or P/bin/adview
  std::string standInDirectory;  // the interpreter (command) and the archiver (pkzip)
};

// The launcher's own file, from /proc/self/exe. Throws LaunchError.
std::string launcherFile();

// launcherFile lies in P/bin: program is beside it and the stand-ins in
// standInsFromBin, relative to P/bin (../libexec/kvdos), or, in a build tree, beside
// it too. Throws LaunchError naming the first file that is missing or cannot be run.
Installation findInstallation(const std::string& launcherFile, const std::string& standInsFromBin,
                              const std::string& program);

}  // namespace kvdos
