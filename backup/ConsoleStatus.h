#pragma once
// Whether standard input and standard output are the console, recorded once at
// start-up. The Console and its line input ask it to choose between the screen and
// the keyboard and the redirected handles; the ending asks it whether to prompt.

#include "pc/Dos.h"

namespace backup {

struct ConsoleStatus {
  bool inputIsConsole = true;
  bool outputIsConsole = true;

  // A handle counts as the console when the system reports it as a character device
  // that is console input (handle 0) or console output (handle 1).
  static ConsoleStatus of(pc::Dos& dos);
};

}  // namespace backup
