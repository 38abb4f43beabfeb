/*
 * Matches host names against DOS patterns in stages: the match-all patterns first, then a plain
 * glob, then a second glob without a trailing ".*" for names that have no dot.
 */
#include "dosfs/Wildcard.h"

#include "dosfs/DosPath.h"

namespace dosfs {

namespace {

bool sameLetter(char a, char b) {
  return dosfs::sameDosName(pc::BytesView(&a, 1), pc::BytesView(&b, 1));
}

// Iterative glob with one backtracking point, the latest "*".
bool glob(pc::BytesView pattern, pc::BytesView name) {
  std::size_t p = 0, n = 0;
  std::size_t star = pc::BytesView::npos, resume = 0;
  while (n < name.size()) {
    // A "*" in the pattern is always a wildcard, also against a "*" in the name.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != pc::BytesView::npos) {
      // The latest star takes one more character and matching restarts after it: for "*AB" against
      // "AAB", B fails on the second A, resume becomes 1 and AB then fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, anything left but stars, even a "?", still wants a character.
  return p == pattern.size();
}

}  // namespace

bool hasWildcard(pc::BytesView pattern) {
  return pattern.find_first_of("*?") != pc::BytesView::npos;
}

bool matchesEverything(pc::BytesView pattern) {
  return pattern == "*.*" || pattern == "*";
}

bool matchesWildcard(pc::BytesView pattern, pc::BytesView name) {
  if (matchesEverything(pattern)) return true;
  if (glob(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == pc::BytesView::npos) {
    return glob(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace dosfs
