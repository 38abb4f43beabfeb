#pragma once
// Where the display's control sequences and glyphs go: the terminal, or a string in
// unit tests.

#include <string_view>

namespace pc::host {

class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  // Writes all of bytes, or as much as the terminal takes before it fails.
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace pc::host
