/*
 * Turns PC text attributes into terminal colour sequences, either complete or as the difference
 * between two attributes.
 */
#include "pc/host/Sgr.h"

#include <array>

namespace pc::host {

int ansiColour(int pcColour) {
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse: 1 becomes 4, and 6 becomes
  // 3.
  constexpr std::array<int, 8> toAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return toAnsi[static_cast<std::size_t>(pcColour & 7)];
}

namespace {

int foregroundCode(Attribute attribute) {
  int foreground = attribute & 0x0F;
  // Bright colours use the codes from 90: 12 is 90 + 1 = 91.
  return (foreground < 8 ? 30 : 90) + ansiColour(foreground);
}

}  // namespace

std::string sgrFor(Attribute attribute) {
  std::string s = "\x1b[0;" + std::to_string(foregroundCode(attribute)) + ";40";
  if (attribute & 0x80) s += ";5";
  s += 'm';
  return s;
}

std::string sgrChange(Attribute from, Attribute to) {
  std::string params;
  // Only the low four bits and bit 7 count: 0x07 to 0x87 gives just ESC[5m, and equal ones give an
  // empty string.
  if ((from & 0x0F) != (to & 0x0F)) params = std::to_string(foregroundCode(to));
  if ((from & 0x80) != (to & 0x80)) {
    if (!params.empty()) params += ';';
    params += (to & 0x80) ? "5" : "25";
  }
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

}  // namespace pc::host
