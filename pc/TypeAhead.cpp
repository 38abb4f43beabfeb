#include "pc/TypeAhead.h"

#include "contract/Expects.h"

namespace pc {

void TypeAhead::onKey(const KeyEvent& event) {
  if (event.release || !event.word) return;
  if (*event.word == breakWord && event.scan == 0x46) {
    words_.clear();
    if (BreakHandler* h = break_.load()) h->onBreak();
  }
  if (words_.size() < limit_) words_.push_back(*event.word);
}

std::uint16_t TypeAhead::take() {
  KV_EXPECTS(!words_.empty());
  std::uint16_t word = words_.front();
  words_.pop_front();
  return word;
}

}  // namespace pc
