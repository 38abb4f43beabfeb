// The opening screen and the directory and drive questions.

#include "backup/Wizard.h"

namespace backup {
namespace {

// "KV Backup v1.0 " and a beta (0xE1 in code page 437), 25 characters in all.
const pc::Bytes title =
    "KV Backup v1.0 \xE1"
    "eta      ";
constexpr std::string_view creditName = "Kelvarin sysop tools";
constexpr std::string_view creditNote = " - free to share";

}  // namespace

void Wizard::openingScreen() {
  // Called on the Console directly: a polling point makes sense only once the abort key is armed
  // on the next line.
  console_.clearScreen();
  steps_.armAbortKey([this] { abortDialogue(); });
  steps_.setColor(9);
  steps_.printText(title);
  steps_.setColor(13);
  steps_.printText(creditName);
  steps_.setColor(5);
  steps_.printLine(creditNote);
  // The hint shares row 1 with the title: title and credits fill 61 columns, and the 10 characters
  // of the hint take columns 70 to 79.
  steps_.locate(1, 70);
  steps_.setColor(1);
  steps_.printText("F1 ");
  steps_.setColor(15);
  steps_.printText("=");
  steps_.setColor(4);
  steps_.printLine(" ABORT");
  steps_.locate(5, 1);
  steps_.setColor(14);
  steps_.printLine("Please have 3 empty disks ready with each lableled as:");
  steps_.setColor(7);
  steps_.printLine("DISK 1, Kelvarin Backup [MAIN]");
  steps_.printLine("DISK 2, Kelvarin Backup [DATA, LOGS, MENU, MISC]");
  steps_.printLine("DISK 3, Kelvarin Backup [MSGS]");
  // Leaves the position and colour for directoryQuestion(), which sets neither.
  steps_.locate(10, 1);
  steps_.setColor(15);
}

// The answer is a whole command, such as CD\KV, not just a path. It is run later whenever the
// wizard has to return to the main directory, so an empty line is refused.
void Wizard::directoryQuestion() {
  do {
    steps_.printLine("Enter your MAIN Kelvarin directory. (Ex. CD\\KV)");
    steps_.askLine(session_.directoryCommand, "");
    steps_.poll();
  } while (session_.directoryCommand.empty());
}

// Asks until the answer is A or B; either case of the letter is passed on as the capital.
void Wizard::driveQuestion() {
  for (;;) {
    steps_.askLine(session_.driveAnswer,
                   "Which drive letter is for your 3.25 inch disk drive (A or B)");
    steps_.poll();
    if (session_.driveAnswer == "A" || session_.driveAnswer == "a") {
      // The session is forwarded by reference, so selectDrive() can work on the wizard's own
      // session.
      steps_.call(selectDrive, session_, 'A');
      return;
    }
    if (session_.driveAnswer == "B" || session_.driveAnswer == "b") {
      steps_.call(selectDrive, session_, 'B');
      return;
    }
  }
}

}  // namespace backup
