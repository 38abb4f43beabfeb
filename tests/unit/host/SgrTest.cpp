#include <gtest/gtest.h>

#include "host/Sgr.h"

namespace pc::host {
namespace {

TEST(Sgr, AllSixteenColoursOnBlack) {
  // PC colour order: black blue green cyan red magenta brown lightgray, then bright.
  const char* expected[16] = {
      "\x1b[0;30;40m", "\x1b[0;34;40m", "\x1b[0;32;40m", "\x1b[0;36;40m",
      "\x1b[0;31;40m", "\x1b[0;35;40m", "\x1b[0;33;40m", "\x1b[0;37;40m",
      "\x1b[0;90;40m", "\x1b[0;94;40m", "\x1b[0;92;40m", "\x1b[0;96;40m",
      "\x1b[0;91;40m", "\x1b[0;95;40m", "\x1b[0;93;40m", "\x1b[0;97;40m",
  };
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(sgrFor(makeAttribute(colour, 0, false)), expected[colour]) << colour;
  }
}

TEST(Sgr, BlinkAndBackgroundBits) {
  EXPECT_EQ(sgrFor(makeAttribute(15, 0, true)), "\x1b[0;97;40;5m");
  EXPECT_EQ(sgrFor(makeAttribute(1, 0, true)), "\x1b[0;34;40;5m");
  // The background stays black whatever the attribute holds.
  EXPECT_EQ(sgrFor(makeAttribute(7, 4, false)), "\x1b[0;37;40m");
}

TEST(Sgr, ChangeSendsOnlyWhatDiffers) {
  const struct {
    Attribute from;
    Attribute to;
    const char* expected;
  } cases[] = {
      {makeAttribute(7, 0, false), makeAttribute(7, 0, false), ""},
      {makeAttribute(7, 0, false), makeAttribute(15, 0, false), "\x1b[97m"},
      {makeAttribute(15, 0, false), makeAttribute(1, 0, false), "\x1b[34m"},
      {makeAttribute(1, 0, false), makeAttribute(1, 0, true), "\x1b[5m"},
      {makeAttribute(1, 0, true), makeAttribute(1, 0, false), "\x1b[25m"},
      {makeAttribute(4, 0, false), makeAttribute(14, 0, true), "\x1b[93;5m"},
      {makeAttribute(14, 0, true), makeAttribute(2, 0, false), "\x1b[32;25m"},
      // The background bits are never sent: it stays black.
      {makeAttribute(7, 0, false), makeAttribute(7, 4, false), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sgrChange(c.from, c.to), c.expected) << int{c.from} << " to " << int{c.to};
  }
}

// A terminal with eight colours shows the bright ones as bold: the boldness goes on
// and off with the brightness, the colour code only with the colour.
TEST(Sgr, EightColourTerminalGetsBrightColoursThroughBold) {
  EXPECT_EQ(sgrFor(makeAttribute(15, 0, false), Colours::Eight), "\x1b[0;1;37;40m");
  EXPECT_EQ(sgrFor(makeAttribute(9, 0, true), Colours::Eight), "\x1b[0;1;34;40;5m");
  EXPECT_EQ(sgrFor(makeAttribute(7, 0, false), Colours::Eight), "\x1b[0;37;40m");
  const struct {
    Attribute from;
    Attribute to;
    const char* expected;
  } cases[] = {
      {makeAttribute(7, 0, false), makeAttribute(15, 0, false), "\x1b[1m"},
      {makeAttribute(15, 0, false), makeAttribute(7, 0, false), "\x1b[22m"},
      {makeAttribute(15, 0, false), makeAttribute(1, 0, false), "\x1b[22;34m"},
      {makeAttribute(4, 0, false), makeAttribute(14, 0, true), "\x1b[1;33;5m"},
      {makeAttribute(9, 0, false), makeAttribute(12, 0, false), "\x1b[31m"},
      {makeAttribute(9, 0, false), makeAttribute(9, 0, false), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sgrChange(c.from, c.to, Colours::Eight), c.expected)
        << int{c.from} << " to " << int{c.to};
  }
}

}  // namespace
}  // namespace pc::host
