// The input wait after the process was stopped and continued: whichever wait meets
// the continue first takes the terminal back and redraws the screen. After a resize
// it redraws once the terminal holds the screen again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "StringSink.h"
#include "host/InputWait.h"
#include "host/MonotonicClock.h"
#include "host/SignalGuard.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"

namespace pc::host {
namespace {

TEST(InputWait, AWaitThatDoesNotSleepStillTakesTheTerminalBackAfterAContinue) {
  const std::function<void(InputWait&)> waits[] = {
      [](InputWait& w) { w.deliver(); },
      [](InputWait& w) { w.deliverBeforeOutput(); },
  };
  for (const auto& wait : waits) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);
    {
      TerminalModes modes(slave);
      SignalGuard signals(slave, modes.saved());
      StringSink sink;
      TerminalDisplay display(sink, Geometry{80, 25});
      InputPump pump(slave, signals.signalFd());
      InputWait inputWait(display, pump, &modes);
      modes.enterRaw();
      takeContinued();
      display.write({3, 5}, "shown", 0x0E);
      display.flushOutput();
      sink.take();

      // Stopped, the shell put the sysop's settings back; then the process went on.
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes.saved()), 0);
      ASSERT_EQ(raise(SIGCONT), 0);
      wait(inputWait);
      display.flushOutput();  // what deliverBeforeOutput leaves for later

      termios now{};
      ASSERT_EQ(tcgetattr(slave, &now), 0);
      EXPECT_EQ(now.c_lflag & ICANON, 0u) << "raw mode again";
      EXPECT_NE(sink.written.find("shown"), std::string::npos) << "the screen redrawn";
      EXPECT_FALSE(takeContinued()) << "the continue was taken";
    }
    close(master);
    close(slave);
  }
}

// A pseudo-terminal (its slave side non-blocking) and the wait of a program on it,
// raw, with "shown" on its screen and the output so far taken.
struct WaitOnAPty {
  static std::pair<int, int> openPty() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {-1, -1};
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    return {master, slave};
  }
  explicit WaitOnAPty(std::pair<int, int> ends = openPty())
      : master(ends.first), slave(ends.second), modes(slave), signals(slave, modes.saved()) {
    modes.enterRaw();
    takeResized();
    display.write({3, 5}, "shown", 0x0E);
    display.moveCursor({7, 9});
    display.flushOutput();
    sink.take();
  }
  ~WaitOnAPty() {
    modes.restore();
    close(master);
    close(slave);
  }
  void resize(int cols, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);
  }

  int master;
  int slave;
  TerminalModes modes;
  SignalGuard signals;
  StringSink sink;
  TerminalDisplay display{sink, Geometry{80, 25}};
  InputPump pump{slave, signals.signalFd()};
  InputWait inputWait{display, pump, &modes, slave};
};

// The waits that never sleep say whether they delivered anything: nothing typed,
// nothing delivered; a key typed, delivered.
TEST(InputWait, AWaitThatDoesNotSleepSaysWhetherAKeyCame) {
  const std::function<bool(InputWait&)> waits[] = {
      [](InputWait& w) { return w.deliver(); },
      [](InputWait& w) { return w.deliverBeforeOutput(); },
  };
  for (const auto& wait : waits) {
    WaitOnAPty pty;
    ASSERT_GE(pty.slave, 0);
    EXPECT_FALSE(wait(pty.inputWait)) << "nothing typed";
    ASSERT_EQ(write(pty.master, "y", 1), 1);
    pollfd typed{pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, 10'000), 1);
    EXPECT_TRUE(wait(pty.inputWait)) << "a key typed";
    EXPECT_FALSE(wait(pty.inputWait)) << "and taken";
  }
}

TEST(InputWait, AResizeRedrawsOnlyOnceTheTerminalHoldsTheScreen) {
  WaitOnAPty pty;
  ASSERT_GE(pty.slave, 0);
  auto resize = [&](int cols, int rows) {
    pty.resize(cols, rows);
    ASSERT_EQ(raise(SIGWINCH), 0);
  };
  // Row by row: a terminal one short of the screen in either way is too small.
  for (auto [cols, rows] : {std::pair{79, 25}, std::pair{80, 24}}) {
    resize(cols, rows);
    pty.inputWait.deliver();
    EXPECT_EQ(pty.sink.take(), "") << cols << "x" << rows << ": nothing drawn on it";
  }
  resize(100, 30);
  pty.inputWait.deliver();
  std::string drawn = pty.sink.take();
  EXPECT_NE(drawn.find("\x1b[2J"), std::string::npos) << "the screen painted anew";
  EXPECT_NE(drawn.find("shown"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[7;9H"), std::string::npos) << "the cursor put back";
  EXPECT_FALSE(takeResized()) << "the resize was taken";
}

// The resize comes while the wait flushes the display: after the wait looked for one
// and before its pump empties the signal pipe, so no byte is left to wake its sleep.
// The next wait of the keyboard's loop redraws; none sleeps through the resize.
TEST(InputWait, AResizeBetweenTheLookAndTheSleepIsRedrawnWithoutAKey) {
  WaitOnAPty pty;
  ASSERT_GE(pty.slave, 0);
  pty.resize(80, 25);
  pty.display.write({4, 5}, "more", 0x0E);
  bool raised = false;
  bool redrawn = false;
  pty.sink.onWrite = [&] {
    if (!std::exchange(raised, true)) {
      raise(SIGWINCH);
    } else if (!redrawn && pty.sink.written.find("\x1b[2J") != std::string::npos) {
      // The sysop answers the screen that came back.
      redrawn = true;
      ASSERT_EQ(write(pty.master, "y", 1), 1);
    }
  };
  // The keyboard's loop, bounded: a wait that sleeps through the resize ends only
  // at the deadline, with nothing redrawn.
  const auto deadline = monotonicNow() + std::chrono::seconds(10);
  while (!pty.inputWait.until(deadline) && monotonicNow() < deadline) {
  }
  ASSERT_TRUE(raised);
  EXPECT_TRUE(redrawn) << "the screen painted anew before the wait slept";
  EXPECT_NE(pty.sink.written.find("more"), std::string::npos);
}

}  // namespace
}  // namespace pc::host
