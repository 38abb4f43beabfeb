// The backup run: six archives packed and moved onto three disks.

#include "backup/Wizard.h"

namespace backup {

// Written out step by step: every command and text is a call of its own, so that a
// failing one reports its own location. A subdirectory's pack or move runs only when
// its CD succeeded: else it would pack the directory left current under the
// subdirectory's name, or move an archive of that name from there.
void Wizard::runBackup() {
  const pc::Bytes& main = session_.directoryCommand;
  steps_.setColor(15);
  steps_.clearScreen();
  steps_.printText("Backing up MAIN, please wait...");
  steps_.runCommand("PKZIP MAIN.ZIP");
  steps_.set(session_.diskNumber, 1);
  steps_.call(&Wizard::waitForDisk, this);
  steps_.runCommand(session_.moveCommand(ArchiveSet::Main));
  steps_.set(session_.diskNumber, 2);

  steps_.printText("Backing up DATA, please wait...");
  steps_.enterDirectory("CD DATA");
  steps_.runInside("PKZIP DATA.ZIP");
  steps_.runCommand(main);
  steps_.printText("Backing up LOGS, please wait...");
  steps_.enterDirectory("CD LOGS");
  steps_.runInside("PKZIP LOGS.ZIP");
  steps_.runCommand(main);
  steps_.printText("Backing up MENU, please wait...");
  steps_.enterDirectory("CD MENU");
  steps_.runInside("PKZIP MENU.ZIP");
  steps_.runCommand(main);
  steps_.printText("Backing up MISC, please wait...");
  steps_.enterDirectory("CD MISC");
  steps_.runInside("PKZIP MISC.ZIP");
  steps_.call(&Wizard::waitForDisk, this);

  steps_.runCommand(main);
  steps_.enterDirectory("CD DATA");
  steps_.runInside(session_.moveCommand(ArchiveSet::Data));
  steps_.runCommand(main);
  steps_.enterDirectory("CD LOGS");
  steps_.runInside(session_.moveCommand(ArchiveSet::Logs));
  steps_.runCommand(main);
  steps_.enterDirectory("CD MENU");
  steps_.runInside(session_.moveCommand(ArchiveSet::Menu));
  steps_.runCommand(main);
  steps_.enterDirectory("CD MISC");
  steps_.runInside(session_.moveCommand(ArchiveSet::Misc));
  steps_.runCommand(main);
  steps_.set(session_.diskNumber, 3);

  steps_.printText("Backing up MSGS, please wait...");
  steps_.enterDirectory("CD MSGS");
  steps_.runInside("PKZIP MSGS.ZIP");
  steps_.call(&Wizard::waitForDisk, this);
  steps_.runInside(session_.moveCommand(ArchiveSet::Msgs));
  steps_.runCommand(main);
  const FailedCommands& failed = runner_.failedCommands();
  if (failed.empty()) {
    steps_.printLine("Kelvarin is now backed up on 3 different disks");
    fatal_.endProgram();
  }
  // Some archive may be missing or stale: say which commands failed instead.
  steps_.setColor(12);
  steps_.printLine("Kelvarin is NOT fully backed up. These commands failed:");
  for (const pc::Bytes& line : failed.report()) steps_.printLine(line);
  fatal_.endProgram(1);
}

// A key other than Y shows the disk label and the prompt again.
void Wizard::waitForDisk() {
  for (;;) {
    // showDiskLabel() prints its first words in the current colour, so it is set before each call.
    steps_.setColor(2);
    steps_.call(&Wizard::showDiskLabel, this);
    steps_.setColor(15);
    steps_.printLine("Place an EMPTY 1.44MB disk.  Press Y when ready.");
    // Repeats while no key has arrived. The key is read before the test, so one left in the field
    // from an earlier wait does not count.
    do {
      steps_.set(session_.lastKey, steps_.pollKey());
    } while (session_.lastKey.empty());
    if (session_.lastKey == "Y" || session_.lastKey == "y") return;
  }
}

}  // namespace backup
