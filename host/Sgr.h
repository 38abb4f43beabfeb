#pragma once
// Select Graphic Rendition for a PC text attribute: the colour, brightness and blink
// of the cells that follow, as the terminal's codes give them.

#include <string>

#include "host/TerminalCodes.h"
#include "pc/Types.h"

namespace pc::host {

// The ANSI colour number (0-7) of PC colour 0-7: the PC orders blue, green, cyan,
// red where ANSI orders red, green, yellow, blue.
int ansiColour(int pcColour);

// The built-in set's SGR: a complete sequence for the attribute: reset, foreground
// 30-37 for colours 0-7 and 90-97 for 8-15 (bright, not bold; bold 30-37 with eight
// colours; bold alone and no colour without colours), background black (40) whatever
// the attribute holds, and blink (5) for bit 7.
std::string sgrFor(Attribute attribute, Colours colours = Colours::Sixteen);

// The shortest SGR sequence that turns a terminal showing from (set by sgrFor or
// sgrChange) into one showing to: only the foreground, boldness and blink that
// differ; empty when nothing does.
std::string sgrChange(Attribute from, Attribute to, Colours colours = Colours::Sixteen);

// The same through a terminal's codes. A described terminal gets attributes off
// (sgr0), bold for a bright foreground without sixteen colours, blink, and the
// foreground and black background (setaf, setab) when it has colours; a change that
// turns bold or blink off starts again from attributes off, since terminfo has no
// other way. The built-in set gets the sequences above.
std::string sgrFor(Attribute attribute, const TerminalCodes& codes);
std::string sgrChange(Attribute from, Attribute to, const TerminalCodes& codes);

}  // namespace pc::host
