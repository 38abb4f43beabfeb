// The wildcard matcher against a plain recursive reference: "*" any run, "?" any
// one character, ASCII letters in either case, "*" and "*.*" everything, and a
// pattern ending in ".*" also the name without an extension.
// Input: pattern, a NUL, the name.

#include <string_view>
#include <vector>

#include "dosfs/Wildcard.h"
#include "fuzz/FuzzCheck.h"

namespace {

char folded(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether pattern matches name, by the table of every pattern suffix against every
// name suffix.
bool globs(std::string_view pattern, std::string_view name) {
  const std::size_t p = pattern.size(), n = name.size();
  std::vector<std::vector<char>> matches(p + 1, std::vector<char>(n + 1, 0));
  matches[p][n] = 1;
  for (std::size_t i = p; i-- > 0;) {
    for (std::size_t j = n + 1; j-- > 0;) {
      if (pattern[i] == '*') {
        matches[i][j] = matches[i + 1][j] || (j < n && matches[i][j + 1]);
      } else {
        matches[i][j] = j < n && (pattern[i] == '?' || folded(pattern[i]) == folded(name[j])) &&
                        matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0] != 0;
}

bool reference(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (globs(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.ends_with(".*") &&
         name.find('.') == std::string_view::npos &&
         globs(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;
  kvfuzz::Input input(data, size);
  const std::string_view pattern = input.until('\0');
  const std::string_view name = input.rest();
  kvfuzz::check(dosfs::matchesWildcard(pattern, name) == reference(pattern, name),
                "matchesWildcard agrees with the reference matcher");
  kvfuzz::check(dosfs::hasWildcard(pattern) == (pattern.find_first_of("*?") != pattern.npos),
                "hasWildcard sees every * and ?");
  return 0;
}
