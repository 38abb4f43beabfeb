// A broken precondition stops the program with its condition named, in every build:
// the optimised ones define NDEBUG, which must not turn the check off.

#include <gtest/gtest.h>

#include "pc/TypeAhead.h"

namespace {

TEST(PreconditionDeathTest, TakingFromAnEmptyTypeAheadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  pc::TypeAhead typeAhead;
  EXPECT_DEATH(typeAhead.take(), "precondition broken: !words_.empty\\(\\)");
}

}  // namespace
