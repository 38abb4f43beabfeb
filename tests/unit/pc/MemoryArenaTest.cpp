#include <gtest/gtest.h>

#include "pc/MemoryArena.h"

namespace {

TEST(MemoryArena, ShrinkGrowAndAllocateFirstFit) {
  pc::MemoryArena arena(0x1000, 0x2000);
  std::uint16_t program = arena.programSegment();
  EXPECT_EQ(arena.size(program), 0x1000);
  // A full arena has nothing to allocate and says how much it could give.
  pc::MemoryResult none = arena.allocate(0x10);
  EXPECT_EQ(none.error, pc::dosError::notEnoughMemory);
  EXPECT_EQ(none.largest, 0);

  ASSERT_EQ(arena.resize(program, 0x400).error, 0);
  pc::MemoryResult block = arena.allocate(0x10);
  ASSERT_EQ(block.error, 0);
  EXPECT_EQ(block.segment, 0x1400);

  // Growing is bounded by the block that now follows.
  pc::MemoryResult grow = arena.resize(program, 0x1000);
  EXPECT_EQ(grow.error, pc::dosError::notEnoughMemory);
  EXPECT_EQ(grow.largest, 0x400);
  ASSERT_EQ(arena.free(block.segment), 0);
  EXPECT_EQ(arena.resize(program, 0x1000).error, 0);
  EXPECT_EQ(arena.free(0x1234), pc::dosError::invalidBlock);
  EXPECT_EQ(arena.resize(0x1234, 1).error, pc::dosError::invalidBlock);
}

}  // namespace
