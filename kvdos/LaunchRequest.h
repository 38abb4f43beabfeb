#pragma once
// What the sysop asked the launcher for, read from its command line.

#include <optional>
#include <string>
#include <vector>

namespace kvdos {

struct DriveRequest {
  char letter = 0;          // upper case
  std::string directory;    // as typed
  std::string option;       // how it was given, for messages: "--floppy /x", "--drive C=/x"
  bool mountPoint = false;  // --floppy: a disk must be mounted at the folder
  bool fromFile = false;    // a line of a drive file, not an option
};

struct LaunchRequest {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  std::string program;  // "KVBACK10" or "adview", whatever case was typed
  std::vector<DriveRequest> drives;
  // --cp437: the terminal speaks code page 437 (KVDOS_CHARSET=cp437 for the program).
  bool cp437 = false;
  // --log FILE: where the program appends its record of the run (as typed).
  std::optional<std::string> log;
};

// The letter of the launcher's own drive, which holds the interpreter and the
// archiver; the sysop cannot map it.
constexpr char standInDrive = 'Z';

// value is LETTER=DIR, the letter A to Y in any case; option names it in messages.
// Throws LaunchError for anything else.
DriveRequest parseDrive(const std::string& value, const std::string& option);

// kvdos [--floppy DIR] [--drive L=DIR]... [--cp437] [--log FILE] [--] PROGRAM, with
// getopt_long. Throws
// LaunchError for an unknown option, a malformed or repeated drive, a missing or
// unknown program, or words after it.
LaunchRequest parseArguments(int argc, char** argv);

}  // namespace kvdos
