#pragma once
// The prompt's line input: keys are read one at a time from the type-ahead buffer
// and echoed on the screen until Enter. Holds at most 126 characters (more are
// refused silently); Backspace takes back the last one (echo BS, blank, BS), Esc
// takes back all of them; Enter echoes CR LF and ends the input. Other control
// characters, Ctrl-Z and keys without a character (function and cursor keys, the
// break key word) are ignored without echo. Every key read is a polling point.

#include <array>
#include <cstddef>

#include "pc/Keyboard.h"
#include "pc/Types.h"

namespace adview {

class AdScreen;
class PollingPoint;

class LineInput {
 public:
  static constexpr std::size_t capacity = 126;

  LineInput(pc::Keyboard& keyboard, AdScreen& screen, PollingPoint& poll)
      : keyboard_(keyboard), screen_(screen), poll_(poll) {}

  // Returns once Enter has been read.
  void read();
  pc::BytesView text() const { return {text_.data(), length_}; }

 private:
  // Returns true for Enter.
  bool take(std::uint8_t character);
  void takeBack();

  pc::Keyboard& keyboard_;
  AdScreen& screen_;
  PollingPoint& poll_;
  std::array<char, capacity> text_{};
  std::size_t length_ = 0;
};

}  // namespace adview
