/*
 * Has the system's terminfo library fill in and pad capability strings, passing tputs output
 * through one file-wide string, so calls must not overlap.
 */
#include "Terminfo.h"

#include <curses.h>
#include <term.h>
#include <termcap.h>

namespace pc::host::terminfo {
namespace {

std::string collected;

int collect(int c) {
  collected += static_cast<char>(c);
  return c;
}

}  // namespace

std::string filledIn(const std::string& capability, int first, int second) {
  const char* filled = ::tiparm(capability.c_str(), first, second);
  return filled == nullptr ? std::string() : std::string(filled);
}

std::string throughTputs(const char* term, const char* name, speed_t speed, int first, int second) {
  int error = 0;
  if (::setupterm(term, -1, &error) != OK) return {};
  ospeed = static_cast<short>(speed);
  collected.clear();
  const char* raw = ::tigetstr(const_cast<char*>(name));
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
  // capability.
  if (raw != nullptr && raw != reinterpret_cast<const char*>(-1)) {
    ::tputs(::tiparm(raw, first, second), 1, collect);
  }
  TERMINAL* setUp = cur_term;
  ::del_curterm(setUp);
  cur_term = nullptr;
  return collected;
}

}  // namespace pc::host::terminfo
