/*
 * Turns the delay marks in a terminal string into runs of pad characters. padded makes one pass,
 * copying ordinary text and reading each mark as tenths of a millisecond before deciding whether
 * it counts. lineSpeed gives a number that fits the rules' baud, where 0 yields no pad characters.
 */
#include "host/TerminalPadding.h"

#include <array>
#include <utility>

namespace pc::host {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string padded(std::string_view s, const PaddingRules& rules, int affected) {
  // A pb of 0 turns ordinary delays off; the default -1 lets even speed 0 pass.
  const bool normal =
      !rules.xonXoff && rules.paddingBaudRate != 0 && rules.baud >= rules.paddingBaudRate;
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // A '$' that opens no delay, as in "$5" or "$<x>", is copied as text.
    if (s[i] != '$' || i + 1 >= s.size() || s[i + 1] != '<' || i + 2 >= s.size() ||
        (!isDigit(s[i + 2]) && s[i + 2] != '.') || s.find('>', i + 2) == std::string_view::npos) {
      out += s[i++];
      continue;
    }
    i += 2;
    // Tenths of a millisecond.
    long delay = 0;
    while (i < s.size() && isDigit(s[i])) delay = delay * 10 + (s[i++] - '0');
    delay *= 10;
    if (i < s.size() && s[i] == '.') {
      ++i;
      // Only the first decimal counts: 1.25 becomes 12 tenths.
      if (i < s.size() && isDigit(s[i])) delay += s[i++] - '0';
      while (i < s.size() && isDigit(s[i])) ++i;
    }
    bool mandatory = false;
    while (i < s.size() && (s[i] == '*' || s[i] == '/')) {
      if (s[i] == '*') delay *= affected;
      if (s[i] == '/') mandatory = true;
      ++i;
    }
    ++i;  // the closing '>'
    if (delay <= 0 || !(normal || mandatory) || rules.noPadCharacter) continue;
    // Tenths are cut only here, after '*': "$<1.5*>" for 2 lines is 30 tenths, and 3 * 9600 / 9000
    // gives 3 characters.
    const long count = (delay / 10) * rules.baud / 9000;
    out.append(static_cast<std::size_t>(count), rules.padCharacter);
  }
  return out;
}

int lineSpeed(const termios& t) {
  static constexpr std::array<std::pair<speed_t, int>, 31> speeds = {{
      {B0, 0},
      {B50, 50},
      {B75, 75},
      {B110, 110},
      {B134, 134},
      {B150, 150},
      {B200, 200},
      {B300, 300},
      {B600, 600},
      {B1200, 1200},
      {B1800, 1800},
      {B2400, 2400},
      {B4800, 4800},
      {B9600, 9600},
      {B19200, 19200},
      {B38400, 38400},
      {B57600, 57600},
      {B115200, 115200},
      {B230400, 230400},
      {B460800, 460800},
      {B500000, 500000},
      {B576000, 576000},
      {B921600, 921600},
      {B1000000, 1000000},
      {B1152000, 1152000},
      {B1500000, 1500000},
      {B2000000, 2000000},
      {B2500000, 2500000},
      {B3000000, 3000000},
      {B3500000, 3500000},
      {B4000000, 4000000},
  }};
  // The B constants are codes that need not equal their speeds.
  const speed_t speed = cfgetospeed(&t);
  for (const auto& [code, baud] : speeds) {
    if (code == speed) return baud;
  }
  return 0;
}

}  // namespace pc::host
