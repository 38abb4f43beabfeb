#include "pc/host/Sgr.h"

#include <array>

namespace pc::host {

int ansiColour(int pcColour) {
  constexpr std::array<int, 8> toAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return toAnsi[static_cast<std::size_t>(pcColour & 7)];
}

std::string sgrFor(Attribute attribute) {
  int foreground = attribute & 0x0F;
  int code = (foreground < 8 ? 30 : 90) + ansiColour(foreground);
  std::string s = "\x1b[0;" + std::to_string(code) + ";40";
  if (attribute & 0x80) s += ";5";
  s += 'm';
  return s;
}

}  // namespace pc::host
