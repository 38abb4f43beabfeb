/*
 * Turns a PC attribute into the bytes that make a terminal show it, either whole (sgrFor) or as a
 * difference from the attribute in force (sgrChange). The overloads taking TerminalCodes pass the
 * built-in set on to those taking Colours, and otherwise join the terminal's own codes. Both
 * routes share the helpers that decide whether brightness becomes bold or a higher colour number.
 */
#include "host/Sgr.h"

#include <array>

namespace pc::host {

int ansiColour(int pcColour) {
  // Swaps bits 0 and 2, so 1 gives 4, 4 gives 1, and 2 stays; applying it twice gives the number
  // back.
  constexpr std::array<int, 8> toAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return toAnsi[static_cast<std::size_t>(pcColour & 7)];
}

namespace {

using Code = TerminalCodes::Code;

bool bright(Attribute attribute) {
  return (attribute & 0x08) != 0;
}

bool blinks(Attribute attribute) {
  return (attribute & 0x80) != 0;
}

// Whether the brightness is shown as bold.
bool bold(Attribute attribute, Colours colours) {
  return bright(attribute) && colours != Colours::Sixteen;
}

int foregroundCode(Attribute attribute, Colours colours) {
  const int base = bright(attribute) && colours == Colours::Sixteen ? 90 : 30;
  return base + ansiColour(attribute & 0x07);
}

// The ANSI colour index of the foreground: 8-15 for the bright ones with sixteen.
int foregroundIndex(Attribute attribute, Colours colours) {
  // The same choice as foregroundCode, but as a plain index: with sixteen colours 0x0C gives 9
  // here and 91 there.
  return ansiColour(attribute & 0x07) + (bright(attribute) && colours == Colours::Sixteen ? 8 : 0);
}

void add(std::string& params, const std::string& param) {
  if (!params.empty()) params += ';';
  params += param;
}

}  // namespace

std::string sgrFor(Attribute attribute, Colours colours) {
  // The leading 0 makes the result independent of earlier state: 0x8C with sixteen colours gives
  // 0;91;40;5.
  std::string params = "0";
  if (bold(attribute, colours)) add(params, "1");
  if (colours != Colours::None)
    add(params, std::to_string(foregroundCode(attribute, colours)) + ";40");
  if (blinks(attribute)) add(params, "5");
  return "\x1b[" + params + 'm';
}

std::string sgrChange(Attribute from, Attribute to, Colours colours) {
  std::string params;
  // From 0x07 to 0x0C this yields 91 with sixteen colours, but 1;31 where brightness is bold.
  // Background bits are not compared, since sgrFor writes black for them all.
  if (bold(from, colours) != bold(to, colours)) add(params, bold(to, colours) ? "1" : "22");
  if (colours != Colours::None && foregroundCode(from, colours) != foregroundCode(to, colours)) {
    add(params, std::to_string(foregroundCode(to, colours)));
  }
  if (blinks(from) != blinks(to)) add(params, blinks(to) ? "5" : "25");
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

std::string sgrFor(Attribute attribute, const TerminalCodes& codes) {
  const Colours colours = codes.colours();
  if (codes.builtInSet()) return sgrFor(attribute, colours);
  // Must come first, as it would clear what follows.
  std::string s = codes.get(Code::AttributesOff);
  if (bold(attribute, colours)) s += codes.get(Code::Bold);
  if (blinks(attribute)) s += codes.get(Code::Blink);
  if (colours != Colours::None) {
    s += codes.get(Code::Foreground, foregroundIndex(attribute, colours));
    s += codes.get(Code::Background, 0);
  }
  return s;
}

std::string sgrChange(Attribute from, Attribute to, const TerminalCodes& codes) {
  const Colours colours = codes.colours();
  if (codes.builtInSet()) return sgrChange(from, to, colours);
  // sgrFor also restates the colours and whichever of bold and blink stays, which attributes off
  // would lose.
  if ((bold(from, colours) && !bold(to, colours)) || (blinks(from) && !blinks(to))) {
    return sgrFor(to, codes);
  }
  std::string s;
  if (bold(to, colours) && !bold(from, colours)) s += codes.get(Code::Bold);
  if (blinks(to) && !blinks(from)) s += codes.get(Code::Blink);
  if (colours != Colours::None && foregroundIndex(from, colours) != foregroundIndex(to, colours)) {
    s += codes.get(Code::Foreground, foregroundIndex(to, colours));
  }
  return s;
}

}  // namespace pc::host
