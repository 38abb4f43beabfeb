#pragma once
// The table of loaded lines: 101 entries in file order and the count of those held.
// A file with more lines cannot overrun it: lines after the 101st are still read
// (through a scratch entry, so the file is read to its end and a fault further on
// is still reported) and then dropped.

#include <array>

#include "adview/AdLine.h"
#include "contract/Expects.h"

namespace adview {

class AdLines {
 public:
  static constexpr int capacity = 101;

  int count() const { return lineCount_; }
  // Pre: 0 <= index < count().
  const AdLine& operator[](int index) const {
    KV_EXPECTS(index >= 0 && index < lineCount_);
    return entries_[static_cast<std::size_t>(index)];
  }

  void forgetAll() { lineCount_ = 0; }
  // The entry the next line is read into: the one at count(), or the scratch entry
  // once the table is full. keepNext() then adds it to the table (or drops it).
  AdLine& nextEntry() {
    return lineCount_ < capacity ? entries_[static_cast<std::size_t>(lineCount_)] : scratch_;
  }
  void keepNext() {
    if (lineCount_ < capacity) ++lineCount_;
  }

 private:
  std::array<AdLine, capacity> entries_{};
  AdLine scratch_;
  int lineCount_ = 0;
};

}  // namespace adview
