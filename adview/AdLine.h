#pragma once
// One line of BBS_AD.TXT as held in memory: up to 255 bytes of code page 437 text
// in fixed storage, so holding a line never allocates.

#include <array>
#include <cstddef>

#include "contract/Expects.h"
#include "pc/Types.h"

namespace adview {

class AdLine {
 public:
  static constexpr std::size_t capacity = 255;

  pc::BytesView text() const { return {bytes_.data(), length_}; }
  bool full() const { return length_ == capacity; }
  void clear() { length_ = 0; }
  // Pre: !full().
  void append(std::uint8_t byte) {
    KV_EXPECTS(!full());
    bytes_[length_++] = static_cast<char>(byte);
  }

 private:
  std::array<char, capacity> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace adview
