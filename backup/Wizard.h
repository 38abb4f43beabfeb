#pragma once
// The backup wizard's sequence of questions, prompts and commands, and its state;
// for its own files (the program is backup::run, Run.h).

#include "backup/AbortKeyTrap.h"
#include "backup/BackupSession.h"
#include "backup/CommandRunner.h"
#include "backup/Run.h"
#include "backup/StartedConsole.h"
#include "backup/Steps.h"
#include "pc/Machine.h"

namespace backup {

class Wizard {
 public:
  explicit Wizard(pc::Machine& machine);
  [[noreturn]] void run();

 private:
  // The sequence's parts, in order.
  void openingScreen();
  void directoryQuestion();
  void driveQuestion();
  void clearQuestionAndStart();
  void clearAllDisks();
  void confirmAndClear();
  void showDiskLabel();
  [[noreturn]] void runBackup();
  void waitForDisk();
  void abortDialogue();

  BackupSession session_;
  pc::Machine& machine_;
  // Start-up runs here, before the Console takes over the screen; a system too old
  // ends the program in it.
  StartedConsole started_;
  FatalReport& fatal_;
  Console& console_;
  CommandRunner runner_;
  AbortKeyTrap trap_;
  Steps steps_;
};

}  // namespace backup
