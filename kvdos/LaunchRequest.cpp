/*
 * Turns the command line into a LaunchRequest, or throws a LaunchError whose one line is meant for
 * the sysop. parseArguments walks the options with getopt_long, whose scan state is global, and
 * then checks the single program word. Both drive options go through add, so a letter can be
 * claimed once whichever option names it. Only the text is judged here; no directory is looked at.
 */
#include "kvdos/LaunchRequest.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "kvdos/LaunchError.h"

namespace kvdos {

namespace {

constexpr const char* kSeeHelp = " (see kvdos --help)";

// The cast to unsigned char matters: toupper is undefined for negative char values, which bytes
// above 127 can be.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Keeps the letters in request.drives unique. Letters must arrive in upper case, since they are
// compared as they are: --floppy /x and then --drive a=/y both claim A and are refused.
void add(LaunchRequest& request, DriveRequest drive) {
  const bool known = std::any_of(request.drives.begin(), request.drives.end(),
                                 [&](const DriveRequest& d) { return d.letter == drive.letter; });
  if (known) {
    throw LaunchError("drive " + std::string(1, drive.letter) + ": is given twice" +
                      (drive.letter == 'A' ? " (--floppy DIR is --drive A=DIR)" : ""));
  }
  request.drives.push_back(std::move(drive));
}

}  // namespace

DriveRequest parseDrive(const std::string& value, const std::string& option) {
  const auto equals = value.find('=');
  // The '=' must be the second character and something must follow it, so "C=" and "CD=/x" are
  // refused, while "c=/srv" gives letter C and directory "/srv".
  if (equals != 1 || value.size() < 3) throw LaunchError(option + ": expected LETTER=DIR");
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  if (letter < 'A' || letter >= standInDrive) {
    throw LaunchError(option + ": the drive letter must be A to Y (Z: holds the stand-ins)");
  }
  return {letter, value.substr(2), option};
}

LaunchRequest parseArguments(int argc, char** argv) {
  static const option longOptions[] = {
      {"floppy", required_argument, nullptr, 'f'},
      {"drive", required_argument, nullptr, 'd'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"cp437", no_argument, nullptr, 'c'},      // no short form
      {"log", required_argument, nullptr, 'l'},  // no short form
      {nullptr, 0, nullptr, 0},
  };
  LaunchRequest request;
  opterr = 0;  // the messages are ours, one line each
  optind = 0;  // a fresh scan, also when called again
  int c = 0;
  // The leading '+' stops the scan at the first word that is not an option, and the ':' after it
  // makes a missing value return ':' rather than '?'.
  while ((c = getopt_long(argc, argv, "+:f:d:hV", longOptions, nullptr)) != -1) {
    switch (c) {
      case 'f':
        add(request, {'A', optarg, std::string("--floppy ") + optarg, true});
        break;
      case 'd':
        add(request, parseDrive(optarg, std::string("--drive ") + optarg));
        break;
      case 'c':
        request.cp437 = true;
        break;
      case 'l':
        // runRecordFile reads the first character of this value, so it must not be empty.
        if (*optarg == '\0') throw LaunchError(std::string("--log needs a file") + kSeeHelp);
        request.log = optarg;
        break;
      case 'h':
        // Returns at once: later words go unchecked and program stays empty.
        request.action = LaunchRequest::Action::Help;
        return request;
      case 'V':
        request.action = LaunchRequest::Action::Version;
        return request;
      case ':':
        throw LaunchError(std::string(argv[optind - 1]) + " needs a value" + kSeeHelp);
      default: {
        const std::string word = argv[optind - 1];
        // A long option with a value it does not take, such as --help=foo: getopt
        // names it by its letter, which no short option can fail on, and has passed
        // the word the sysop typed.
        const bool valueless =
            std::any_of(std::begin(longOptions), std::end(longOptions), [](const option& o) {
              return o.name != nullptr && o.has_arg == no_argument && o.val == optopt;
            });
        // For --help=foo optopt is 'h', and the text before '=' gives "--help takes no value".
        if (valueless && word.rfind("--", 0) == 0) {
          throw LaunchError(word.substr(0, word.find('=')) + " takes no value: " + word + kSeeHelp);
        }
        // optopt names an unknown short option, even inside a cluster like -xf.
        const std::string typed = optopt != 0 ? std::string{'-', static_cast<char>(optopt)} : word;
        throw LaunchError("unknown option " + typed + kSeeHelp);
      }
    }
  }
  if (optind >= argc)
    throw LaunchError(std::string("no program given: KVBACK10 or adview") + kSeeHelp);
  const std::string program = argv[optind];
  const std::string name = upper(program);
  // Stores one fixed spelling, because later code compares it exactly: "AdView" becomes "adview".
  if (name == "KVBACK10") {
    request.program = "KVBACK10";
  } else if (name == "ADVIEW") {
    request.program = "adview";
  } else {
    throw LaunchError(program + " is not a program of this package: KVBACK10 or adview");
  }
  // Options after the program name also end up here, as the scan stopped at that name.
  if (optind + 1 < argc) {
    throw LaunchError("only one program is run: unexpected " + std::string(argv[optind + 1]));
  }
  return request;
}

}  // namespace kvdos
