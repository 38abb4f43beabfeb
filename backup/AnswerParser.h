#pragma once
// Taking the one string value out of a typed answer.

#include <optional>

#include "pc/Types.h"

namespace backup {

// Leading blanks (space, tab, line feed) are skipped. A value in double quotes runs
// to the closing quote (or the end) and may hold commas; only blanks may follow it.
// An unquoted value runs to the end, loses its trailing spaces, and may hold no
// comma. nullopt: the answer is rejected.
std::optional<pc::Bytes> parseAnswer(pc::BytesView answer);

}  // namespace backup
