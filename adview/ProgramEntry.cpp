/*
 * Answers an information option with that option's own status, and otherwise hands run() to the
 * host layer, whose result becomes the exit status.
 */
#include "adview/ProgramEntry.h"

#include "adview/Run.h"
#include "cli/InfoOptions.h"
#include "host/HostMachine.h"

namespace {

constexpr const char* kHelp =
    "Usage: adview [--help | --version]\n"
    "Shows BBS_AD.TXT from the current directory line by line, with a pause of\n"
    "200 ms after each line, then waits for Enter. The file is code page 437 text\n"
    "with CR LF line ends; a Ctrl-Z ends it. It takes no other arguments.\n"
    "\n"
    "Exit status: 0 after Enter, 255 after Ctrl-Break (a SIGINT stands for it),\n"
    "otherwise the DOS error number of its \"Runtime error\" line (2: there is no\n"
    "BBS_AD.TXT). See adview(1).\n";

}  // namespace

namespace adview {

int runProgram(int argc, char** argv) {
  // The test is for the presence of a status, not its value, so an answered option with status 0
  // also ends here.
  if (const auto status = cli::answerInfoOption(argc, argv, "adview", kHelp)) return *status;
  return pc::host::runOnHost(adview::run);
}

}  // namespace adview
