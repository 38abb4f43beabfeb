// The backup run: six archives packed and moved onto three disks.

#include "backup/Wizard.h"

namespace backup {

void Wizard::runBackup() {
  const pc::Bytes& main = session.directoryCommand;
  auto packFromSubdirectory = [&](ArchiveSet set) {
    std::string name(archiveName(set));
    steps_.printText("Backing up " + name + ", please wait...");
    steps_.runCommand("CD " + name);
    steps_.runCommand("PKZIP " + name + ".ZIP");
  };
  auto moveFromSubdirectory = [&](ArchiveSet set) {
    steps_.runCommand(main);
    steps_.runCommand("CD " + std::string(archiveName(set)));
    steps_.runCommand(session.moveCommand(set));
  };

  steps_.setColor(15);
  steps_.clearScreen();
  steps_.printText("Backing up MAIN, please wait...");
  steps_.runCommand("PKZIP MAIN.ZIP");
  steps_.set(session.diskNumber, 1);
  waitForDisk();
  steps_.runCommand(session.moveCommand(ArchiveSet::MAIN));
  steps_.set(session.diskNumber, 2);
  for (ArchiveSet set : {ArchiveSet::DATA, ArchiveSet::LOGS, ArchiveSet::MENU}) {
    packFromSubdirectory(set);
    steps_.runCommand(main);
  }
  packFromSubdirectory(ArchiveSet::MISC);
  waitForDisk();
  for (ArchiveSet set : {ArchiveSet::DATA, ArchiveSet::LOGS, ArchiveSet::MENU, ArchiveSet::MISC}) {
    moveFromSubdirectory(set);
  }
  steps_.runCommand(main);
  steps_.set(session.diskNumber, 3);
  packFromSubdirectory(ArchiveSet::MSGS);
  waitForDisk();
  steps_.runCommand(session.moveCommand(ArchiveSet::MSGS));
  steps_.runCommand(main);
  steps_.printLine("Kelvarin is now backed up on 3 different disks");
  fatal_.endProgram();
}

void Wizard::waitForDisk() {
  for (;;) {
    steps_.setColor(2);
    steps_.call(&Wizard::showDiskLabel, this);
    steps_.setColor(15);
    steps_.printLine("Place an EMPTY 1.44MB disk.  Press Y when ready.");
    do {
      steps_.set(session.lastKey, steps_.pollKey());
    } while (session.lastKey.empty());
    if (session.lastKey == "Y" || session.lastKey == "y") return;
  }
}

}  // namespace backup
