#pragma once
// The system's own keyboard handler and the BIOS type-ahead buffer it fills, shared
// by every keyboard: key words are buffered; Ctrl-Break empties the buffer, calls
// the Ctrl-Break interrupt and buffers the break word.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

#include "pc/Keyboard.h"

namespace pc {

class TypeAhead : public KeyHandler {
 public:
  // Words beyond limit are dropped, as a full buffer drops them.
  explicit TypeAhead(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit) {}

  void onKey(const KeyEvent& event) override;
  BreakHandler* exchangeBreakHandler(BreakHandler* handler) { return break_.exchange(handler); }

  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }
  // Pre: !empty().
  std::uint16_t take();
  void clear() { words_.clear(); }
  const std::deque<std::uint16_t>& words() const { return words_; }

 private:
  std::size_t limit_;
  std::atomic<BreakHandler*> break_{nullptr};
  std::deque<std::uint16_t> words_;
};

}  // namespace pc
