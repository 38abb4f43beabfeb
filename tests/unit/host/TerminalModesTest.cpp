/*
 * Checks that raw mode clears line editing and translation, that entering and leaving it on a
 * pseudo-terminal loses no setting, and that a descriptor without a terminal is refused. The
 * pseudo-terminal stands in for a real one, so the tests run without a console.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "host/TerminalModes.h"

namespace pc::host {
namespace {

// Compared field by field, since a memcmp of the whole struct would also compare bytes that hold
// no setting.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(TerminalModes, RawModeTakesKeysAsBytes) {
  termios cooked{};
  cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN | ECHOE;
  cooked.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS8 | CREAD;
  // Starts at 1 so that the 0 expected below proves a write; VTIME is 0 already.
  cooked.c_cc[VMIN] = 1;
  termios raw = rawModeFrom(cooked);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_cflag, cooked.c_cflag);
  EXPECT_NE(raw.c_iflag & IUTF8, 0u);
}

TEST(TerminalModes, PutsBackExactlyWhatItFound) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    TerminalModes modes(slave);
    modes.enterRaw();
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & ICANON, 0u);
    modes.restore();
    tcgetattr(slave, &now);
    EXPECT_TRUE(sameSettings(now, before));
    // Left raw on purpose: only the destructor can put the settings back now.
    modes.enterRaw();
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(sameSettings(after, before)) << "the destructor hands the settings back";
  close(slave);
  close(master);
}

TEST(TerminalModes, NoTerminalNoSettings) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_THROW(TerminalModes{p[0]}, std::system_error);
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace pc::host
