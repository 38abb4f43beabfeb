/*
 * Walks the capture once and sorts its bytes into escape sequences, control bytes and characters.
 * SGR sequences only update a running colour. The comparison is made when a character arrives,
 * against the colour of the character before it, so several switches with nothing printed between
 * them cost at most one change.
 */
#include "TerminalBytes.h"

#include <string>
#include <vector>

namespace bench {
namespace {

struct Colour {
  int foreground = -1;  // SGR colour 0-15, -1 the terminal's default
  bool blink = false;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// Applies the parameters of one SGR sequence ("0;97;40", "5", "") to colour.
void applySgr(std::string_view params, Colour& colour) {
  // A parameter without digits is stored as 0, so "" resets just as "0" does, and "5;" sets blink
  // and then clears it again.
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  values.push_back(any ? value : 0);
  // Applied from left to right, so a 0 wipes what came before it: "0;97;40" ends as foreground 15
  // (97 - 90 + 8). 40 matches no branch, so a new background alone is no colour change.
  for (int v : values) {
    if (v == 0) {
      colour = Colour{};
    } else if (v >= 30 && v <= 37) {
      colour.foreground = v - 30;
    } else if (v >= 90 && v <= 97) {
      colour.foreground = v - 90 + 8;
    } else if (v == 39) {
      colour.foreground = -1;
    } else if (v == 5) {
      colour.blink = true;
    } else if (v == 25) {
      colour.blink = false;
    }
  }
}

// The length of one complete SGR for the colour, whatever the terminal held:
// "ESC [ 0 ; 97 ; 40 m", "ESC [ 0 ; 34 ; 40 ; 5 m", or "ESC [ 0 m" for the defaults.
std::size_t completeSgr(const Colour& to) {
  // The default foreground needs no colour parameters, and blink adds the two bytes ";5" in either
  // case.
  if (to.foreground < 0) return to.blink ? 6 : 4;
  return to.blink ? 12 : 10;
}

}  // namespace

ByteCount countBytes(std::string_view capture) {
  ByteCount n;
  n.sent = capture.size();
  Colour current;
  Colour lastGlyph;
  bool anyGlyph = false;
  std::size_t i = 0;
  while (i < capture.size()) {
    auto b = static_cast<unsigned char>(capture[i]);
    if (b == 0x1b && i + 1 < capture.size()) {
      if (capture[i + 1] == '[') {
        std::size_t end = i + 2;
        // Parameters run up to the first byte from 0x40 to 0x7e, which ends the sequence. If the
        // capture stops earlier, end equals its size, nothing is applied and the outer loop
        // finishes.
        while (end < capture.size() && !(static_cast<unsigned char>(capture[end]) >= 0x40 &&
                                         static_cast<unsigned char>(capture[end]) <= 0x7e)) {
          ++end;
        }
        if (end < capture.size() && capture[end] == 'm') {
          applySgr(capture.substr(i + 2, end - i - 2), current);
        }
        i = end + 1;
      } else {
        i += 2;  // a two-byte escape: ESC 7, ESC 8, ...
      }
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      ++i;
      continue;
    }
    // The lead byte gives the length of the UTF-8 character, so 0xe2 counts 3 bytes.
    std::size_t length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    n.glyphBytes += length;
    // The first glyph has no predecessor and is compared with the terminal's defaults instead.
    if (anyGlyph ? !(current == lastGlyph) : !(current == Colour{})) {
      ++n.colourChanges;
      n.sgrAllowance += completeSgr(current);
    }
    lastGlyph = current;
    anyGlyph = true;
    i += length;
  }
  return n;
}

}  // namespace bench
