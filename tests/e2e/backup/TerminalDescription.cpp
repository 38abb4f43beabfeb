#include "TerminalDescription.h"

#include <curses.h>
#include <term.h>

namespace backup::e2e {

std::optional<std::string> cursorAddressOn(const std::string& term, int row, int col) {
  TERMINAL* const previous = cur_term;
  int error = 0;
  // -1: no terminal to ask for its size; the description alone is read.
  if (setupterm(term.c_str(), -1, &error) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  std::optional<std::string> address;
  const char* const cup = tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
    if (const char* expanded = tiparm(cup, row, col)) address = expanded;
  }
  del_curterm(set_curterm(previous));
  return address;
}

}  // namespace backup::e2e
