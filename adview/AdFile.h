#pragma once
// BBS_AD.TXT opened for reading and read in 128-byte blocks as the line reader
// needs them. A CR ends a line (an LF right after it belongs to the line end), LF
// alone is an ordinary byte, the first Ctrl-Z ends the text, and a line keeps its
// first 255 bytes with the rest skipped up to its line end.
//
// Each operation is a failing step of its own: a system error ends the program
// through Ending::fail with that step's location, so none of them returns an error.

#include <array>
#include <cstdint>
#include <optional>

#include "adview/FailureReport.h"
#include "pc/Dos.h"

namespace adview {

class AdLine;
class CriticalErrorNote;
class Ending;

class AdFile {
 public:
  static constexpr std::size_t blockSize = 128;
  // A file longer than this is no ad (a device that never ends, say): reading past
  // it fails the step with dosError::badFormat, so loading always ends.
  static constexpr std::size_t maxFileBytes = std::size_t{1} << 20;

  AdFile(pc::Dos& dos, CriticalErrorNote& critical, Ending& ending)
      : dos_(dos), critical_(critical), ending_(ending) {}

  void open();
  // True when no bytes are left or the next one is Ctrl-Z. Consumes nothing.
  bool atEndOfText();
  // Pre: !atEndOfText(). Leaves the file at the start of the next line (or before
  // the Ctrl-Z that ends the text).
  void readLine(AdLine& line);
  void close();

 private:
  // The next byte without consuming it; nullopt at the end of the file. Reads a
  // block when the buffer is used up; a read error fails step.
  std::optional<std::uint8_t> peek(FileStep step);
  void skip() { ++position_; }
  [[noreturn]] void fail(std::uint16_t dosError, FileStep step);

  pc::Dos& dos_;
  CriticalErrorNote& critical_;
  Ending& ending_;
  std::uint16_t handle_ = 0;
  std::array<std::uint8_t, blockSize> block_{};
  std::size_t position_ = 0;  // Invariant: position_ <= filled_
  std::size_t filled_ = 0;
  bool endOfFile_ = false;
  std::size_t readSoFar_ = 0;
};

}  // namespace adview
