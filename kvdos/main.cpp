// kvdos [--floppy DIR] [--drive L=DIR]... [--cp437] [--log FILE] [--] PROGRAM: runs
// KVBACK10 or adview, which it carries, in its own process with the drives mapped
// and the installation's stand-ins in reach.

#include <cstdio>
#include <variant>

#include "adview/ProgramEntry.h"
#include "backup/ProgramEntry.h"
#include "cli/InfoOptions.h"
#include "contract/Expects.h"
#include "dosfs/DriveError.h"
#include "kvdos/DriveFile.h"
#include "kvdos/Installation.h"
#include "kvdos/Launch.h"
#include "kvdos/LaunchError.h"
#include "kvdos/LaunchRequest.h"
#include "kvdos/RunRecord.h"
#include "kvdos/TerminalCheck.h"

namespace {

constexpr const char* kHelp =
    "Usage: kvdos [--floppy DIR] [--drive L=DIR]... [--cp437] [--log FILE] [--] PROGRAM\n"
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
    "      --log FILE      the program appends a record of the run to FILE\n"
    "                      (KVDOS_LOG)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Drives are also read, one L=DIR or floppy=DIR a line, from /etc/kvdos/drives\n"
    "and then ~/.config/kvdos/drives (XDG_CONFIG_HOME); the options override them.\n"
    "KVBACK10 needs a floppy drive, and both programs a terminal of at least 80x24.\n"
    "Example: cd /srv/bbs && kvdos --floppy /media/floppy KVBACK10\n"
    "Exit status: the program's own; 125 when kvdos refuses (a bad option, drive or\n"
    "terminal), 126 when a stand-in cannot be run, 127 when one is missing.\n"
    "See kvdos(1).\n";

// The drives of the files and then of the options, each overriding the ones before.
std::vector<kvdos::DriveRequest> requestedDrives(const kvdos::LaunchRequest& request) {
  std::vector<std::vector<kvdos::DriveRequest>> sources;
  for (const std::string& path : kvdos::driveFilePaths()) {
    sources.push_back(kvdos::readDriveFile(path));
  }
  sources.push_back(request.drives);
  return kvdos::mergeDrives(sources);
}

// The programs the launcher carries. Their names last as long as the process: the
// one run becomes its argv[0] and its name.
char kvback10Name[] = "KVBACK10";
char adviewName[] = "adview";

kvdos::CarriedProgram carried(const std::string& program) {
  if (program == "KVBACK10") return {kvback10Name, backup::runProgram};
  KV_EXPECTS(program == "adview");
  return {adviewName, adview::runProgram};
}

// Reads the request, checks it and sets the program's environment: the program to
// run, or the status to end with (after --help or --version, or a refusal).
std::variant<int, kvdos::CarriedProgram> prepare(int argc, char** argv) {
  using namespace kvdos;
  try {
    const LaunchRequest request = parseArguments(argc, argv);
    // A help or version text that cannot be written is the launcher's own failure.
    if (request.action == LaunchRequest::Action::Help) {
      return cli::writeOut("kvdos", kHelp) == 0 ? 0 : refused;
    }
    if (request.action == LaunchRequest::Action::Version) {
      return cli::writeOut("kvdos", cli::versionText("kvdos")) == 0 ? 0 : refused;
    }
    const Installation installation = findInstallation(launcherFile(), KV_STANDINS_FROM_BIN);
    const std::string current = currentDirectory();
    const DriveMap map =
        buildDriveMap(requestedDrives(request), current, installation.standInDirectory);
    checkDrives(request.program, map, current);
    checkTerminal(request.program);
    // Last, so that a launch refused for another reason leaves no file behind.
    const std::optional<std::string> record = runRecordFile(request.log, current);
    setProgramEnvironment(map, request.cp437, record);
    return carried(request.program);
  } catch (const LaunchError& error) {
    std::fprintf(stderr, "kvdos: %s\n", error.what());
    return error.status();
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "kvdos: %s\n", error.what());
  }
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  // The checks' objects are gone before the program runs, and what the program
  // throws is not taken for a refusal of the launcher's.
  const auto prepared = prepare(argc, argv);
  if (const int* status = std::get_if<int>(&prepared)) return *status;
  return kvdos::runCarried(std::get<kvdos::CarriedProgram>(prepared));
}
