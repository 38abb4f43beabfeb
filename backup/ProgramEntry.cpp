#include "backup/ProgramEntry.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/Run.h"
#include "cli/InfoOptions.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveLock.h"
#include "dosfs/Drives.h"
#include "dosfs/DrivesFromEnvironment.h"
#include "host/HostMachine.h"

namespace {

constexpr const char* kHelp =
    "Usage: KVBACK10 [--help | --version]\n"
    "The Kelvarin backup wizard: packs the installation's main directory and its\n"
    "subdirectories DATA, LOGS, MENU, MISC and MSGS into six ZIP archives and moves\n"
    "them onto three floppy disks, asking for each disk in turn. It takes no other\n"
    "arguments and needs a terminal of at least 80x24.\n"
    "\n"
    "Ctrl-Alt-P (or the terminal's Print key) switches the echo of its text to the\n"
    "printer, the file or device KVDOS_PRN names; Ctrl-Alt-S pauses it until the\n"
    "next key. Ctrl-P and Ctrl-S alone are characters of an answer.\n"
    "\n"
    "Start it through the launcher, which maps the drives, for example\n"
    "  cd /srv/bbs && kvdos --floppy /media/floppy KVBACK10\n"
    "then answer CD\\KV and A. See KVBACK10(1) and kvdos(1).\n";

// The floppy drives locked for the whole run, one lock a folder (A: and B: may be
// the same): a second backup onto the same floppy would take the first one's
// archives off its disks. Empty, with the reason written, when another run holds one.
std::optional<std::vector<dosfs::DriveLock>> lockFloppies(const dosfs::Drives& drives) {
  std::vector<dosfs::DriveLock> locks;
  std::set<std::string> locked;
  const std::string directory = dosfs::DriveLock::defaultDirectory();
  for (const char drive : {'A', 'B'}) {
    if (!drives.has(drive) || !locked.insert(drives.root(drive)).second) continue;
    dosfs::LockHolder holder;
    auto lock = dosfs::DriveLock::take(drives.root(drive), directory, holder);
    if (!lock) {
      std::fprintf(stderr, "KVBACK10: the floppy drive %c: (%s) is in use by another backup: %s\n",
                   drives.physical(drive), drives.root(drive).c_str(),
                   dosfs::describe(holder).c_str());
      return std::nullopt;
    }
    locks.push_back(std::move(*lock));
  }
  return locks;
}

}  // namespace

namespace backup {

int runProgram(int argc, char** argv) {
  if (const auto status = cli::answerInfoOption(argc, argv, "KVBACK10", kHelp)) return *status;
  // Without a floppy drive the clearing pass's drive switch would fail and its DEL
  // would empty the current drive: refuse before the terminal is touched.
  std::optional<std::vector<dosfs::DriveLock>> locks;
  try {
    const dosfs::Drives drives = dosfs::drivesFromEnvironment();
    if (!drives.has('A')) {
      std::fputs(
          "KVBACK10: no floppy drive: run kvdos --floppy DIR KVBACK10 (or map A: in "
          "KVDOS_DRIVES)\n",
          stderr);
      return 1;
    }
    locks = lockFloppies(drives);
    if (!locks) return 1;
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "KVBACK10: %s\n", error.what());
    return 1;
  }
  // A fatal signal removes the lock files as the locks' own end does.
  std::vector<std::string> lockFiles;
  for (const dosfs::DriveLock& lock : *locks) lockFiles.push_back(lock.path());
  return pc::host::runOnHost(backup::run, lockFiles);
}

}  // namespace backup
