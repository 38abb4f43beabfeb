/*
 * Keeps an ordered list of allocated blocks and derives free memory from the gaps between them, so
 * releasing a block needs no merging. The list starts with one block covering everything, which
 * means allocate finds no room until resize has shrunk that block. Sums are done in wider integers
 * than the 16-bit segments.
 */
#include "pc/MemoryArena.h"

#include <algorithm>

namespace pc {

MemoryArena::MemoryArena(std::uint16_t first, std::uint16_t end) : first_(first), end_(end) {
  blocks_.push_back({first, static_cast<std::uint16_t>(end - first)});
}

std::uint32_t MemoryArena::roomAfter(std::size_t index) const {
  std::uint32_t from = blocks_[index].segment + blocks_[index].paragraphs;
  std::uint32_t to = index + 1 < blocks_.size() ? blocks_[index + 1].segment : end_;
  return to - from;
}

MemoryResult MemoryArena::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [&](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end()) return {dosError::invalidBlock, 0, 0};
  auto index = static_cast<std::size_t>(it - blocks_.begin());
  // The block can grow only into the gap directly behind it. A block of 0x100 paragraphs with 0x40
  // free after it can reach 0x140; a larger request changes nothing and reports that maximum.
  std::uint32_t most = it->paragraphs + roomAfter(index);
  if (paragraphs > most) {
    return {dosError::notEnoughMemory, 0, static_cast<std::uint16_t>(most)};
  }
  it->paragraphs = paragraphs;
  return {0, segment, 0};
}

MemoryResult MemoryArena::allocate(std::uint16_t paragraphs) {
  std::uint32_t cursor = first_;
  for (std::size_t i = 0; i <= blocks_.size(); ++i) {
    std::uint32_t next = i < blocks_.size() ? blocks_[i].segment : end_;
    // The second test matters for a request of 0 paragraphs, which would otherwise fit an empty
    // gap and share its segment with the next block.
    if (next - cursor >= paragraphs && next > cursor) {
      auto segment = static_cast<std::uint16_t>(cursor);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i), {segment, paragraphs});
      return {0, segment, 0};
    }
    if (i < blocks_.size()) cursor = blocks_[i].segment + blocks_[i].paragraphs;
  }
  return {dosError::notEnoughMemory, 0, largestFree()};
}

std::uint16_t MemoryArena::free(std::uint16_t segment) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [&](const Block& b) { return b.segment == segment; });
  // The program's own block at first_ cannot be freed.
  if (it == blocks_.end() || segment == first_) return dosError::invalidBlock;
  blocks_.erase(it);
  return 0;
}

std::uint16_t MemoryArena::size(std::uint16_t segment) const {
  for (const Block& b : blocks_) {
    if (b.segment == segment) return b.paragraphs;
  }
  return 0;
}

std::uint16_t MemoryArena::largestFree() const {
  std::uint32_t best = 0;
  std::uint32_t cursor = first_;
  for (const Block& b : blocks_) {
    best = std::max(best, static_cast<std::uint32_t>(b.segment - cursor));
    cursor = b.segment + b.paragraphs;
  }
  best = std::max(best, end_ - cursor);
  return static_cast<std::uint16_t>(best);
}

}  // namespace pc
