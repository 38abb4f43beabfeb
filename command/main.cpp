// The command interpreter stand-in: "command /C LINE" runs that one line and exits
// with its status.

#include <unistd.h>

#include <cstdio>

#include "cli/InfoOptions.h"
#include "command/Commands.h"
#include "dosexec/Arguments.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "hostio/QuietTerminal.h"

int main(int argc, char** argv) {
  // Keys typed while the line runs show only when a question reads them; the
  // terminal's settings go back on every way out.
  const hostio::QuietTerminal terminal{STDIN_FILENO};
  if (const auto status = cli::answerInfoOption(
          argc, argv, "command",
          "Usage: command /C LINE\n"
          "The command interpreter stand-in: runs the one line (CD, DEL, MOVE, a drive\n"
          "switch such as A:, or a program found in the current directory or along the\n"
          "DOS-style PATH) over the drives of KVDOS_DRIVES and exits with its status.\n")) {
    return *status;
  }
  pc::Bytes tail = dosexec::joinArguments(argc, argv);
  pc::BytesView rest = tail;
  while (!rest.empty() && dosexec::isBlank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) {
    std::puts("Command interpreter stand-in: runs one line given as /C LINE.");
    return 0;
  }
  if (rest.size() < 2 || rest[0] != '/' || (rest[1] != 'C' && rest[1] != 'c')) {
    std::fputs("Usage: command /C LINE\n", stderr);
    return 1;
  }
  rest.remove_prefix(2);
  try {
    dosfs::DriveSession session;
    command::CommandContext context{session};
    context.echoInput = terminal.quiet();
    return command::runLine(context, rest);
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "command: %s\n", error.what());
    return 1;
  }
}
