#pragma once
// The wizard's one state record, shared by all its steps.

#include <array>

#include "backup/ArchiveSet.h"
#include "pc/Types.h"

namespace backup {

struct BackupSession {
  pc::Bytes directoryCommand;  // typed at the directory question, run verbatim
  pc::Bytes driveAnswer;
  pc::Bytes driveCommand;  // "A:" or "B:"
  pc::Bytes clearAnswer;
  pc::Bytes lastKey;  // the last result of pollKey
  int diskNumber = 0;
  std::array<pc::Bytes, 6> moveCommands;  // indexed by ArchiveSet
  pc::Bytes answer;  // the clear confirmation's and the abort dialogue's answer

  const pc::Bytes& moveCommand(ArchiveSet set) const {
    return moveCommands[static_cast<std::size_t>(set)];
  }
};

// Fills the move commands and the drive command for drive letter 'A' or 'B'.
void selectDrive(BackupSession& session, char letter);

}  // namespace backup
