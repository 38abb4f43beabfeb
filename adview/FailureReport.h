#pragma once
// The failing steps of the viewer and the one-line report of a failure:
// "Runtime error NNN at SSSS:OOOO." followed by CR LF.

#include <array>
#include <cstdint>

#include "pc/Types.h"

namespace adview {

enum class FileStep : std::uint8_t { Open, EndOfText, ReadLine, Close };

struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

// The fixed location each failing step reports, as its place in the program's code.
constexpr Location locationOf(FileStep step) {
  switch (step) {
    case FileStep::Open:
      return {0x0000, 0x00A2};
    case FileStep::EndOfText:
      return {0x0000, 0x00C1};
    case FileStep::ReadLine:
      return {0x0000, 0x00DC};
    case FileStep::Close:
      return {0x0000, 0x0107};
  }
  return {};
}

class FailureReport {
 public:
  // Pre: errorNumber <= 999 (DOS errors and 150 plus a critical-error code are).
  FailureReport(std::uint16_t errorNumber, FileStep step);
  pc::BytesView text() const { return {text_.data(), length_}; }

 private:
  std::array<char, 40> text_{};
  std::size_t length_ = 0;
};

}  // namespace adview
