#pragma once
// Conventional memory as DOS keeps it: blocks of paragraphs, first fit. The host and
// the simulated machine both keep their memory bookkeeping here.

#include <cstdint>
#include <vector>

#include "pc/Dos.h"

namespace pc {

class MemoryArena {
 public:
  // Memory runs from segment first to end (exclusive); the program's block starts at
  // first and holds everything.
  MemoryArena(std::uint16_t first = 0x0800, std::uint16_t end = 0xA000);

  std::uint16_t programSegment() const { return first_; }
  MemoryResult resize(std::uint16_t segment, std::uint16_t paragraphs);
  MemoryResult allocate(std::uint16_t paragraphs);
  std::uint16_t free(std::uint16_t segment);
  std::uint16_t size(std::uint16_t segment) const;
  std::uint16_t largestFree() const;

 private:
  struct Block {
    std::uint16_t segment;
    std::uint16_t paragraphs;
  };
  // The room from the end of block i (or first_ when i == blocks_.size()) up to the
  // next block or end_.
  std::uint32_t roomAfter(std::size_t index) const;
  std::vector<Block> blocks_;  // Invariant: sorted by segment, not overlapping
  std::uint16_t first_;
  std::uint16_t end_;
};

}  // namespace pc
