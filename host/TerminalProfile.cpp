#include "host/TerminalProfile.h"

#include <curses.h>
#include <term.h>

#include <array>

namespace pc::host {

namespace {

using keys::Named;

struct KeyCapability {
  const char* name;
  Named key;
  std::uint8_t modifiers = 0;
};

// The terminfo key capabilities of the keys the programs read. The terminal's Print
// key is the PC's Ctrl-PrtSc, the printer echo's switch.
constexpr std::array<KeyCapability, 23> keyCapabilities = {{
    {"kf1", Named::F1},
    {"kf2", Named::F2},
    {"kf3", Named::F3},
    {"kf4", Named::F4},
    {"kf5", Named::F5},
    {"kf6", Named::F6},
    {"kf7", Named::F7},
    {"kf8", Named::F8},
    {"kf9", Named::F9},
    {"kf10", Named::F10},
    {"kf11", Named::F11},
    {"kf12", Named::F12},
    {"kich1", Named::Insert},
    {"kdch1", Named::Delete},
    {"khome", Named::Home},
    {"kend", Named::End},
    {"kpp", Named::PageUp},
    {"knp", Named::PageDown},
    {"kcuu1", Named::Up},
    {"kcud1", Named::Down},
    {"kcub1", Named::Left},
    {"kcuf1", Named::Right},
    {"kprt", Named::PrintScreen, modifier::ctrl},
}};

// A string capability of the terminal set up last, or nullptr when it has none.
const char* stringCapability(const char* name) {
  const char* value = ::tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// The extended string capabilities the display uses besides the standard ones.
constexpr std::array<const char*, 2> extendedStrings = {"Ss", "Se"};

// Every capability of the description set up last.
void readDescription(TerminalProfile& profile) {
  for (const char* const* name = strnames; *name != nullptr; ++name) {
    if (const char* value = stringCapability(*name)) profile.strings.emplace(*name, value);
  }
  for (const char* name : extendedStrings) {
    if (const char* value = stringCapability(name)) profile.strings.emplace(name, value);
  }
  for (const char* const* name = boolnames; *name != nullptr; ++name) {
    if (::tigetflag(const_cast<char*>(*name)) > 0) profile.flags.emplace(*name);
  }
  for (const char* const* name = numnames; *name != nullptr; ++name) {
    const int value = ::tigetnum(const_cast<char*>(*name));
    if (value >= 0) profile.numbers.emplace(*name, value);
  }
}

}  // namespace

TerminalProfile builtInProfile() {
  return {};
}

TerminalProfile profileOf(const char* term) {
  TerminalProfile profile = builtInProfile();
  if (term == nullptr || term[0] == '\0') return profile;
  profile.name = term;
  int error = 0;
  // Output to no terminal: only the description is wanted, not the screen's size.
  if (::setupterm(term, -1, &error) != OK) return profile;
  TERMINAL* description = cur_term;
  profile.described = true;
  profile.placesCursor = stringCapability("cup") != nullptr;
  profile.sixteenColours = ::tigetnum(const_cast<char*>("colors")) >= 16;
  profile.cursorShapes = stringCapability("Ss") != nullptr;
  profile.cursorReports = stringCapability("u7") != nullptr;
  for (const KeyCapability& capability : keyCapabilities) {
    const char* sequence = stringCapability(capability.name);
    // A key string is a sequence, never one printable byte a sysop types.
    if (sequence != nullptr && sequence[0] == '\x1b' && sequence[1] != '\0') {
      profile.keys.push_back({sequence, capability.key, capability.modifiers});
    }
  }
  readDescription(profile);
  ::del_curterm(description);
  cur_term = nullptr;
  return profile;
}

std::optional<std::string> unusable(const TerminalProfile& profile) {
  if (profile.placesCursor) return std::nullopt;
  return "the terminal type TERM=" + profile.name +
         " cannot place the cursor; run the programs in a terminal that can (TERM=xterm, "
         "linux, vt100, ...)";
}

}  // namespace pc::host
