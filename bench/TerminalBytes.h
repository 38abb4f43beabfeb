#pragma once
// Counting a terminal capture: the bytes sent against what a plain program printing
// the same glyphs would need, the visible text plus one SGR at each colour change.

#include <cstddef>
#include <string_view>

namespace bench {

struct ByteCount {
  std::size_t sent = 0;           // every byte of the capture
  std::size_t glyphBytes = 0;     // UTF-8 bytes of the characters put on the screen
  std::size_t colourChanges = 0;  // times a glyph's colour differs from the previous one's
  std::size_t sgrAllowance = 0;   // bytes of one complete SGR for each of those changes
  // What the glyphs and their colour changes cost at least.
  std::size_t floor() const { return glyphBytes + sgrAllowance; }
  double ratio() const { return floor() == 0 ? 0 : static_cast<double>(sent) / floor(); }
};

// Reads the capture as an xterm does: escape sequences and control bytes (line ends
// included) are overhead; every other character is a glyph in the colour (foreground and blink)
// the SGR sequences so far have selected.
ByteCount countBytes(std::string_view capture);

}  // namespace bench
