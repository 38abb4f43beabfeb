// The clear question, the disk-clearing pass, the move to the main directory and
// the wait for the space bar.

#include "backup/Wizard.h"

namespace backup {

void Wizard::clearQuestionAndStart() {
  for (;;) {
    steps_.askLine(session.clearAnswer,
                   "Go ahead and delete all those old files in the 3 disks [Y/n]");
    steps_.poll();
    if (session.clearAnswer == "Y" || session.clearAnswer == "y") {
      steps_.call(&Wizard::clearAllDisks, this);
      break;
    }
    if (session.clearAnswer == "N" || session.clearAnswer == "n") break;
  }
  steps_.runCommand(session.directoryCommand);
  steps_.locate(23, 25);
  steps_.setColor(12);
  steps_.printLine("Press SPACEBAR to begin");
  do {
    steps_.set(session.lastKey, steps_.pollKey());
  } while (session.lastKey != " ");
}

void Wizard::clearAllDisks() {
  steps_.setColor(2);
  for (int disk = 1; disk <= 3; ++disk) {
    steps_.set(session.diskNumber, disk);
    steps_.call(&Wizard::showDiskLabel, this);
    steps_.call(&Wizard::confirmAndClear, this);
  }
  steps_.clearScreen();
}

void Wizard::confirmAndClear() {
  for (;;) {
    steps_.askLine(session.answer, "Press Y when ready");
    steps_.poll();
    if (session.answer == "Y" || session.answer == "y") {
      steps_.runCommand(session.driveCommand);
      steps_.runCommand("DEL *.*");
      steps_.runCommand("C:");
      return;
    }
  }
}

void Wizard::showDiskLabel() {
  if (session.diskNumber < 1 || session.diskNumber > 3) return;
  steps_.printText("Get DISK ");
  steps_.setColor(10);
  steps_.printText(std::to_string(session.diskNumber));
  steps_.setColor(2);
  steps_.printLine(" Ready");
}

}  // namespace backup
