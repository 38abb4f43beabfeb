#pragma once
// DOS path syntax: an optional drive letter with a colon, names separated by
// backslashes (slashes accepted), "." and "..".

#include <optional>
#include <vector>

#include "pc/Types.h"

namespace dosfs {

// A DOS path taken apart, before anything is looked up.
struct DosPath {
  char drive = 0;                // 'A'..'Z', or 0 when the path names no drive
  bool absolute = false;         // starts at the drive's root
  std::vector<pc::Bytes> names;  // as written, "." and ".." included; empty names dropped
};

// Result: the parts, or nullopt when text is no DOS path (a colon anywhere but after a
// leading letter, a control character, or one of < > | ").
std::optional<DosPath> parseDosPath(pc::BytesView text);

// Whether two names are the same to DOS: equal bytes once ASCII letters are folded.
bool sameDosName(pc::BytesView a, pc::BytesView b);

// The order of names as DOS sorts them: as their spellings with ASCII letters in
// upper case compare, byte by byte as unsigned; a name before the longer ones it
// begins. Result: below 0, 0 (sameDosName) or above 0.
int compareDosNames(pc::BytesView a, pc::BytesView b);

// ASCII letters in upper case, other bytes unchanged.
pc::Bytes dosUpperCase(pc::BytesView text);

// "C:\KV\DATA" from the drive letter and the names below its root ("C:\" for none).
pc::Bytes dosPathText(char drive, const std::vector<pc::Bytes>& names);

}  // namespace dosfs
