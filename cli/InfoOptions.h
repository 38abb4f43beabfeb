#pragma once
// --help and --version, answered the same way by every executable of the package.

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The package's version, "1.1.0"; a build from a git checkout other than the release's
// tagged commit adds what git describe says, "1.1.0 (git v1.1.0-3-g1a2b3c4)".
std::string_view packageVersion();

// "NAME (kvdos) VERSION", then the copyright and licence lines.
std::string versionText(std::string_view name);

// Writes text to standard output and flushes it. Returns the exit status: 0, or 1
// (with a line on standard error) when the text could not be written.
int writeOut(std::string_view name, std::string_view text);

// When the first argument is exactly --help or --version: writes help (which starts
// with "Usage:" and ends with a line end) or the version text and returns the exit
// status. Otherwise returns nothing and the program goes on with its arguments.
std::optional<int> answerInfoOption(int argc, char** argv, std::string_view name,
                                    std::string_view help);

}  // namespace cli
