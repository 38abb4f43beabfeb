/*
 * Derives the drive-dependent commands from one letter: 'A' gives "MOVE MAIN.ZIP A:" as the first
 * move command and "A:" as the drive command.
 */
#include "backup/BackupSession.h"

namespace backup {

void selectDrive(BackupSession& session, char letter) {
  pc::Bytes drive = pc::Bytes(1, letter) + ":";
  for (ArchiveSet set : allArchiveSets) {
    session.moveCommands[static_cast<std::size_t>(set)] =
        "MOVE " + pc::Bytes(archiveName(set)) + ".ZIP " + drive;
  }
  session.driveCommand = drive;
}

}  // namespace backup
