#pragma once
// Teletype output at the cursor (video BIOS function 0Eh), as DOS writes console
// output: the character takes the attribute already in its cell; BEL beeps, BS moves
// left, CR goes to column 1, LF moves down, and the whole screen scrolls at the bottom.

#include <cstdint>

#include "pc/Display.h"

namespace pc {

void teletype(Display& display, std::uint8_t byte);

}  // namespace pc
