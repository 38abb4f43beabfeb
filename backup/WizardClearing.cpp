// The clear question, the disk-clearing pass, the move to the main directory and
// the wait for the space bar.

#include "backup/Wizard.h"

namespace backup {

// Y clears the disks first, N goes straight on, and any other answer, an empty one included, asks
// again.
void Wizard::clearQuestionAndStart() {
  for (;;) {
    steps_.askLine(session_.clearAnswer,
                   "Go ahead and delete all those old files in the 3 disks [Y/n]");
    steps_.poll();
    if (session_.clearAnswer == "Y" || session_.clearAnswer == "y") {
      steps_.call(&Wizard::clearAllDisks, this);
      break;
    }
    if (session_.clearAnswer == "N" || session_.clearAnswer == "n") break;
  }
  // Enters the main directory, where runBackup() starts packing without changing directory itself.
  steps_.runCommand(session_.directoryCommand);
  steps_.locate(23, 25);
  steps_.setColor(12);
  steps_.printLine("Press SPACEBAR to begin");
  do {
    steps_.set(session_.lastKey, steps_.pollKey());
  } while (session_.lastKey != " ");
}

void Wizard::clearAllDisks() {
  steps_.setColor(2);
  for (int disk = 1; disk <= 3; ++disk) {
    // The field is what showDiskLabel() reads; the loop counts with its own variable.
    steps_.set(session_.diskNumber, disk);
    steps_.call(&Wizard::showDiskLabel, this);
    steps_.call(&Wizard::confirmAndClear, this);
  }
  steps_.clearScreen();
}

void Wizard::confirmAndClear() {
  for (;;) {
    steps_.askLine(session_.answer, "Press Y when ready");
    steps_.poll();
    if (session_.answer == "Y" || session_.answer == "y") {
      // DEL runs only on the floppy: after a failed drive switch it would empty
      // the hard disk's current directory.
      steps_.enterDirectory(session_.driveCommand);
      steps_.runInside("DEL *.*");
      steps_.runCommand("C:");
      return;
    }
  }
}

void Wizard::showDiskLabel() {
  if (session_.diskNumber < 1 || session_.diskNumber > 3) return;
  steps_.printText("Get DISK ");
  steps_.setColor(10);
  steps_.printText(std::to_string(session_.diskNumber));
  // Back to the colour that both callers set before the call.
  steps_.setColor(2);
  steps_.printLine(" Ready");
}

}  // namespace backup
