#include "kvdos/Launch.h"

#include <getopt.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kvdos/LaunchError.h"

namespace kvdos {

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) throw LaunchError("cannot read the current directory: " + error.message());
  return current.string();
}

void checkDrives(const std::string& program, const DriveMap& map,
                 const std::string& currentDirectory) {
  // The drive map gives a lone floppy drive both letters, so A: is there with any.
  if (program == "KVBACK10" && !map.drives.has('A')) {
    throw LaunchError("KVBACK10 needs a floppy drive: give --floppy DIR (or --drive B=DIR)");
  }
  // The current directory survives execv, so the program starts there and needs a drive that holds
  // it.
  if (!map.drives.locate(currentDirectory)) {
    throw LaunchError("the current directory " + currentDirectory +
                      " is in no mapped drive (map it with --drive C=DIR)");
  }
}

void setProgramEnvironment(const DriveMap& map, bool cp437,
                           const std::optional<std::string>& record) {
  const std::string comspec = std::string(1, standInDrive) + ":\\COMMAND";
  const std::string path = std::string(1, standInDrive) + ":\\";
  if (::setenv("KVDOS_DRIVES", map.variable.c_str(), 1) != 0 ||
      ::setenv("COMSPEC", comspec.c_str(), 1) != 0 || ::setenv("PATH", path.c_str(), 1) != 0 ||
      ::unsetenv("KVDOS_STATE") != 0 || (cp437 && ::setenv("KVDOS_CHARSET", "cp437", 1) != 0) ||
      (record && ::setenv("KVDOS_LOG", record->c_str(), 1) != 0)) {
    const int error = errno;
    throw LaunchError(std::string("cannot set the environment: ") + std::strerror(error));
  }
}

int runCarried(const CarriedProgram& program) {
  // An exec would give the program a new process; the call keeps this one (and the
  // time a second exec and loading takes), so what the launcher changed of it is put
  // back as a new process has it. getopt: the launcher's scan turned opterr off and
  // left optind and the scan's order its own; optind 0 makes the next scan anew.
  optind = 0;
  opterr = 1;
  optopt = '?';
  optarg = nullptr;
  // The name: argv[0], which the run record and glibc's messages take from
  // program_invocation_name, and the process's name that ps and top show.
  program_invocation_name = program.name;
  program_invocation_short_name = program.name;
  ::prctl(PR_SET_NAME, program.name, 0, 0, 0);
  std::fflush(nullptr);
  // Nothing else needs it: the launcher installs no signal handler and changes no
  // signal mask (both are as it was started, as an exec would leave them), sets no
  // locale, starts no thread, and each of its checks closes what it opens.
  char* argv[] = {program.name, nullptr};
  return program.entry(1, argv);
}

}  // namespace kvdos
