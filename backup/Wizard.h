#pragma once
// The backup wizard: its state and its sequence of questions, prompts and commands.

#include "backup/AbortKeyTrap.h"
#include "backup/BackupSession.h"
#include "backup/CommandRunner.h"
#include "backup/StartedConsole.h"
#include "backup/Steps.h"
#include "pc/Machine.h"

namespace backup {

// The program: start-up, the opening screen and questions, the disk clearing and
// the backup run; ends through FatalReport and never returns normally.
int run(pc::Machine& machine);

class Wizard {
 public:
  explicit Wizard(pc::Machine& machine);
  [[noreturn]] void run();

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

  BackupSession session;

 private:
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
