#pragma once
// An xterm-like terminal in memory (libvterm): bytes a program writes go in, a
// Screen snapshot and the terminal's replies (cursor position reports and the like)
// come out. Not thread-safe; the owner serialises access.

#include <memory>
#include <string>
#include <string_view>

#include "harness/Screen.h"

namespace e2e {

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int cols);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  // A new size; what fits stays.
  void resize(int rows, int cols);
  // What the terminal answered to the bytes fed so far (e.g. "\x1b[5;1R" for
  // "\x1b[6n"), for the caller to send back to the program; cleared by the call.
  std::string takeReplies();
  Screen snapshot() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace e2e
