#pragma once
// The lines the interpreter's questions read.

#include <cstdio>
#include <optional>

#include "pc/Types.h"

namespace command {

class LineInput {
 public:
  // echo: in is a terminal that echoes nothing itself (hostio::QuietTerminal), so the
  // lines are read from it a byte at a time and shown on out as DOS line input shows
  // them: a character as it is read, a control character as ^ and its letter,
  // Backspace (8 or 127) erasing the last character from the screen and the line,
  // Enter (CR, or LF) ending the line with CR LF. Otherwise a line is the bytes up to
  // LF, as they come, and nothing is shown.
  LineInput(std::FILE* in, std::FILE* out, bool echo) : in_(in), out_(out), echo_(echo) {}

  // The next line without its LF (on a terminal without its CR either); nothing at
  // the end of the input when no byte of a line came before it.
  std::optional<pc::Bytes> next();

 private:
  std::optional<pc::Bytes> nextPlain();
  std::optional<pc::Bytes> nextEchoed();
  void show(pc::BytesView text);

  std::FILE* in_;
  std::FILE* out_;
  bool echo_;
  bool afterCr_ = false;  // the last line ended with CR: an LF right after it is its end too
};

}  // namespace command
