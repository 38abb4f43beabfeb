#pragma once
// Select Graphic Rendition for a PC text attribute on a VT/xterm terminal.

#include <string>

#include "pc/Types.h"

namespace pc::host {

// The ANSI colour number (0-7) of PC colour 0-7: the PC orders blue, green, cyan,
// red where ANSI orders red, green, yellow, blue.
int ansiColour(int pcColour);

// How a terminal shows the bright colours 8-15: as colours of their own (SGR 90-97),
// or, with eight colours, as bold (SGR 1) with 30-37.
enum class Colours { Sixteen, Eight };

// A complete SGR sequence for the attribute: reset, foreground 30-37 for colours
// 0-7 and 90-97 for 8-15 (bright, not bold; bold 30-37 with eight colours),
// background black (40) whatever the attribute holds, and blink (5) for bit 7.
std::string sgrFor(Attribute attribute, Colours colours = Colours::Sixteen);

// The shortest SGR sequence that turns a terminal showing from (set by sgrFor or
// sgrChange) into one showing to: only the foreground, boldness and blink that
// differ; empty when nothing does.
std::string sgrChange(Attribute from, Attribute to, Colours colours = Colours::Sixteen);

}  // namespace pc::host
