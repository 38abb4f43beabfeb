/*
 * Answers the two informational options before a program looks at its other arguments. The result
 * doubles as a signal: a value is the exit status to end with, and an empty optional means carry
 * on.
 */
#include "cli/InfoOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/BuildVersion.h"

namespace cli {

std::string_view packageVersion() {
  return KV_VERSION;
}

std::string versionText(std::string_view name) {
  std::string text(name);
  text += " (kvdos) ";
  text += packageVersion();
  text +=
      "\nCopyright (c) 2026 the kvdos authors.\n"
      "Free software under the MIT License; there is NO WARRANTY.\n";
  return text;
}

int writeOut(std::string_view name, std::string_view text) {
  // A short count shows a failed write, but buffered text may fail only at the flush, so both
  // results are needed for success.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return 0;
  // Saved at once, because fprintf may change errno before the message is built.
  const int error = errno;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(name.size()),
               name.data(), std::strerror(error));
  return 1;
}

std::optional<int> answerInfoOption(int argc, char** argv, std::string_view name,
                                    std::string_view help) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help") return writeOut(name, help);
  if (first == "--version") return writeOut(name, versionText(name));
  return std::nullopt;
}

}  // namespace cli
