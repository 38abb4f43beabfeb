// kvdos [--floppy DIR] [--drive L=DIR]... [--] PROGRAM: starts KVBACK10 or adview
// from this installation with the drives mapped and the stand-ins in reach.

#include <cstdio>

#include "cli/InfoOptions.h"
#include "dosfs/DriveError.h"
#include "kvdos/Installation.h"
#include "kvdos/Launch.h"
#include "kvdos/LaunchError.h"
#include "kvdos/LaunchRequest.h"
#include "kvdos/TerminalCheck.h"

namespace {

// Fixed text, not built from the option table or standInDrive: a change to the options, the
// letters or the least terminal size has to be repeated here.
constexpr const char* kHelp =
    "Usage: kvdos [--floppy DIR] [--drive L=DIR]... [--cp437] [--] PROGRAM\n"
    "Starts PROGRAM, KVBACK10 or adview (any case), from this installation with its\n"
    "DOS drives mapped. The current directory is drive C: unless --drive C=DIR is\n"
    "given, and the program starts in the DOS directory of the current directory.\n"
    "Drive Z: holds the stand-in command interpreter and archiver, which COMSPEC and\n"
    "PATH name.\n"
    "\n"
    "  -f, --floppy DIR    drive A: is the disk mounted at DIR (floppy or USB drive)\n"
    "  -d, --drive L=DIR   drive L: (A to Y) is DIR, any folder; may be given more\n"
    "                      than once\n"
    "      --cp437         the terminal speaks code page 437 (a BBS terminal): send\n"
    "                      the screen's characters as they are, not in the locale's\n"
    "                      character set\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "KVBACK10 needs a floppy drive, and both programs a terminal of at least 80x24.\n"
    "Example: cd /srv/bbs && kvdos --floppy /media/floppy KVBACK10\n"
    "Exit status: the program's own; 1 when kvdos cannot start it. See kvdos(1).\n";

}  // namespace

// Takes the launch through its stages: arguments, installation, drives, terminal, start. A stage
// that fails throws, so startProgram, which alone changes the environment, is reached only after
// the checks have passed.
int main(int argc, char** argv) {
  using namespace kvdos;
  try {
    const LaunchRequest request = parseArguments(argc, argv);
    if (request.action == LaunchRequest::Action::Help) return cli::writeOut("kvdos", kHelp);
    if (request.action == LaunchRequest::Action::Version) {
      return cli::writeOut("kvdos", cli::versionText("kvdos"));
    }
    const Installation installation =
        findInstallation(launcherFile(), KV_STANDINS_FROM_BIN, request.program);
    const std::string current = currentDirectory();
    // current serves twice: here as drive C: if none was requested, and in checkDrives as the
    // folder that some drive must hold.
    const DriveMap map = buildDriveMap(request.drives, current, installation.standInDirectory);
    checkDrives(request.program, map, current);
    checkTerminal(request.program);
    // On success the program takes over this process, so the exit status is its own.
    startProgram(installation.programFile, request.program, map, request.cp437);
  } catch (const LaunchError& error) {
    std::fprintf(stderr, "kvdos: %s\n", error.what());
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "kvdos: %s\n", error.what());
  }
  // Only the two handlers lead here: help and version have returned, and startProgram never does.
  return 1;
}
