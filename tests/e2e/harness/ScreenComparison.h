#pragma once
// Two screens compared cell by cell, for tests that expect one run to end on the
// screen of another.

#include <string>

#include "harness/Screen.h"

namespace e2e {

// The cells of expected's rows and columns in which actual differs (character,
// colours, blink, bold), the first few of them listed, and whether the cursor is
// shown or hidden and, when shown, stands elsewhere; empty when they agree. actual may be larger
// than expected (a window bigger than the program's screen); a smaller one differs in its size. A
// default colour counts as light grey on black, the colours of a blank PC cell, so
// that a terminal whose default-colour sequence sets 37 and 40 agrees with one that
// resets to its own defaults.
std::string screenDifferences(const Screen& expected, const Screen& actual);

}  // namespace e2e
