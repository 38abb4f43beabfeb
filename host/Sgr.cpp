/*
 * Turns PC text attributes into SGR escape strings, either complete or as the difference between
 * two attributes. Both forms take the foreground from the same calculation, so a change builds
 * correctly on an earlier full sequence. Background bits 4-6 are ignored.
 */
#include "host/Sgr.h"

#include <array>

namespace pc::host {

int ansiColour(int pcColour) {
  // The table swaps bits 0 and 2: 1 becomes 4, 6 becomes 3.
  constexpr std::array<int, 8> toAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return toAnsi[static_cast<std::size_t>(pcColour & 7)];
}

namespace {

bool bright(Attribute attribute) {
  return (attribute & 0x08) != 0;
}

int foregroundCode(Attribute attribute, Colours colours) {
  const int base = bright(attribute) && colours == Colours::Sixteen ? 90 : 30;
  return base + ansiColour(attribute & 0x07);
}

void add(std::string& params, const std::string& param) {
  if (!params.empty()) params += ';';
  params += param;
}

}  // namespace

std::string sgrFor(Attribute attribute, Colours colours) {
  std::string s = "\x1b[0;";
  if (colours == Colours::Eight && bright(attribute)) s += "1;";
  s += std::to_string(foregroundCode(attribute, colours)) + ";40";
  if (attribute & 0x80) s += ";5";
  s += 'm';
  return s;
}

// From 0x07 to 0x0C this gives ESC[1;31m with eight colours and ESC[91m with sixteen.
std::string sgrChange(Attribute from, Attribute to, Colours colours) {
  std::string params;
  if (colours == Colours::Eight && bright(from) != bright(to)) add(params, bright(to) ? "1" : "22");
  if (foregroundCode(from, colours) != foregroundCode(to, colours)) {
    add(params, std::to_string(foregroundCode(to, colours)));
  }
  if ((from & 0x80) != (to & 0x80)) add(params, (to & 0x80) ? "5" : "25");
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

}  // namespace pc::host
