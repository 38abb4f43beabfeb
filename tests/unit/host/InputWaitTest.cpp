// The input wait after the process was stopped and continued: whichever wait meets
// the continue first takes the terminal back and redraws the screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "StringSink.h"
#include "host/InputWait.h"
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

}  // namespace
}  // namespace pc::host
