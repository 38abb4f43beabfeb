#include "backup/Wizard.h"

namespace backup {

int run(pc::Machine& machine) {
  Wizard wizard(machine);
  wizard.run();
}

Wizard::Wizard(pc::Machine& machine)
    : machine_(machine),
      fatal_(machine),
      started_((fatal_.startUp(), true)),
      console_(machine, fatal_),
      runner_(machine, console_, fatal_),
      trap_(console_.keyHook()),
      steps_(console_, runner_, trap_) {
  fatal_.attach(console_);
}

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
    session.answer = steps_.askLine("Are you sure you want to ABORT [Y/n]");
    if (session.answer == "Y" || session.answer == "y") fatal_.endProgram();
    if (session.answer == "N" || session.answer == "n") return;
    steps_.poll();
  }
}

}  // namespace backup
