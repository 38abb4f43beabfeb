#pragma once
// DOS wildcards over host file names.

#include "pc/Types.h"

namespace dosfs {

// Whether the name holds * or ?.
bool hasWildcard(pc::BytesView pattern);

// Whether pattern matches name, ignoring the case of ASCII letters. "*" matches any
// run of characters, "?" any one; "*.*" and "*" match every name, and a pattern
// ending in ".*" also matches the name without any extension ("MAIN.*" takes MAIN).
bool matchesWildcard(pc::BytesView pattern, pc::BytesView name);

// Whether the pattern takes every file of a directory ("*.*" or "*").
bool matchesEverything(pc::BytesView pattern);

}  // namespace dosfs
