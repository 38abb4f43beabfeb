/*
 * Guards the start of the wizard: it answers the information options, refuses to go on without a
 * drive A:, and only then hands backup::run to the host, whose result becomes the exit status.
 */
#include <cstdio>

#include "backup/Run.h"
#include "cli/InfoOptions.h"
#include "dosfs/DriveError.h"
#include "dosfs/Drives.h"
#include "host/HostMachine.h"

namespace {

constexpr const char* kHelp =
    "Usage: KVBACK10 [--help | --version]\n"
    "The Kelvarin backup wizard: packs the installation's main directory and its\n"
    "subdirectories DATA, LOGS, MENU, MISC and MSGS into six ZIP archives and moves\n"
    "them onto three floppy disks, asking for each disk in turn. It takes no other\n"
    "arguments and needs a terminal of at least 80x24.\n"
    "\n"
    "Start it through the launcher, which maps the drives, for example\n"
    "  cd /srv/bbs && kvdos --floppy /media/floppy KVBACK10\n"
    "then answer CD\\KV and A. See KVBACK10(1) and kvdos(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // An engaged result ends the program before the drive map is read, so an information option is
  // answered even when no floppy drive is mapped.
  if (const auto status = cli::answerInfoOption(argc, argv, "KVBACK10", kHelp)) return *status;
  // Without a floppy drive the clearing pass's drive switch would fail and its DEL
  // would empty the current drive: refuse before the terminal is touched.
  try {
    if (!dosfs::Drives::fromEnvironment().has('A')) {
      std::fputs(
          "KVBACK10: no floppy drive: run kvdos --floppy DIR KVBACK10 (or map A: in "
          "KVDOS_DRIVES)\n",
          stderr);
      return 1;
    }
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "KVBACK10: %s\n", error.what());
    return 1;
  }
  // Stands outside the try, so a DriveError thrown while the wizard runs does not reach the
  // handler above.
  return pc::host::runOnHost(backup::run);
}
