#pragma once
// What a terminal's terminfo description says, read through libtinfo, to compare a
// program's bytes with.

#include <optional>
#include <string>

namespace backup::e2e {

// The bytes the description of term gives for placing the cursor at row and col
// (counted from 0), as tiparm expands its cup; none when term is not described or
// cannot address the cursor.
std::optional<std::string> cursorAddressOn(const std::string& term, int row, int col);

}  // namespace backup::e2e
