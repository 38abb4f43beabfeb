/*
 * Builds the wizard's parts and runs its sequence from the opening screen to the backup, whose end
 * is the program's end.
 */
#include "backup/Wizard.h"

namespace backup {

int run(pc::Machine& machine) {
  Wizard wizard(machine);
  // Does not return, so no result is needed here.
  wizard.run();
}

// Members are built in the order the class declares them: started_ must come first, since the
// references below point into it.
Wizard::Wizard(pc::Machine& machine)
    : machine_(machine),
      started_(machine),
      fatal_(started_.fatal),
      console_(started_.console),
      runner_(machine, console_, fatal_, started_.takeover),
      trap_(console_.keyHook()),
      steps_(console_, runner_, trap_) {}

void Wizard::run() {
  console_.installKeyHook();
  runner_.takeReserve();
  openingScreen();
  directoryQuestion();
  driveQuestion();
  clearQuestionAndStart();
  runBackup();
}

void Wizard::abortDialogue() {
  steps_.clearScreen();
  for (;;) {
    steps_.askLine(session_.answer, "Are you sure you want to ABORT [Y/n]");
    if (session_.answer == "Y" || session_.answer == "y") fatal_.endProgram();
    // Returning resumes the step that was interrupted by the abort key.
    if (session_.answer == "N" || session_.answer == "n") return;
    steps_.poll();
  }
}

}  // namespace backup
