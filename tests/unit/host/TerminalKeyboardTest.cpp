#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/Keys.h"
#include "pc/host/HostClock.h"
#include "pc/host/TerminalKeyboard.h"

namespace pc::host {
namespace {

using keys::Named;

struct Hangup {};

class StringSink : public TerminalSink {
 public:
  void write(std::string_view bytes) override { written += bytes; }
  std::string written;
};

// A keyboard whose terminal is a pipe and whose Ctrl-Break signal is another.
class KeyboardOverPipes : public ::testing::Test {
 protected:
  KeyboardOverPipes() {
    EXPECT_EQ(pipe2(input_, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(breaks_, O_NONBLOCK | O_CLOEXEC), 0);
    pump_.emplace(input_[0], breaks_[0]);
    pump_->setHangup([] { throw Hangup{}; });
    pump_->setBeforeWait([this] { ++waits_; });
    keyboard_.emplace(*pump_);
  }
  ~KeyboardOverPipes() override {
    keyboard_.reset();
    pump_.reset();
    for (int fd : {input_[0], input_[1], breaks_[0], breaks_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void sigint() { ASSERT_EQ(write(breaks_[1], "b", 1), 1); }
  void hangUp() {
    close(input_[1]);
    input_[1] = -1;
  }

  int input_[2] = {-1, -1};
  int breaks_[2] = {-1, -1};
  int waits_ = 0;
  std::optional<InputPump> pump_;
  std::optional<TerminalKeyboard> keyboard_;
};

// Takes F1 away and passes everything else on, as the wizard's hook does.
class TakesF1 : public KeyHandler {
 public:
  explicit TakesF1(KeyHandler& next) : next_(next) {}
  void onKey(const KeyEvent& e) override {
    if (e.scan == scancode::f1) {
      seen.push_back(e);
      return;
    }
    next_.onKey(e);
  }
  std::vector<KeyEvent> seen;

 private:
  KeyHandler& next_;
};

class CountsBreaks : public BreakHandler {
 public:
  void onBreak() override { ++breaks; }
  int breaks = 0;
};

TEST_F(KeyboardOverPipes, ReadKeyDecodesWhatTheTerminalSends) {
  type("\x1bOPa\x1b[1;5D");
  EXPECT_EQ(keyboard_->readKey(), 0x3B00);
  EXPECT_EQ(keyboard_->readKey(), 0x1E61);
  EXPECT_EQ(keyboard_->readKey(), 0x7300);
  EXPECT_FALSE(keyboard_->keyWaiting());
}

TEST_F(KeyboardOverPipes, LoneEscIsAKeyOnceItsTimeHasRunOut) {
  type("\x1b");
  EXPECT_FALSE(keyboard_->keyWaiting());
  EXPECT_EQ(keyboard_->readKey(), 0x011B);
}

TEST_F(KeyboardOverPipes, EscThenASequenceArrivingLater) {
  type("\x1b");
  EXPECT_FALSE(keyboard_->keyWaiting());
  type("[B");
  EXPECT_EQ(keyboard_->readKey(), 0x5000) << "the rest came in time: one key, Down";
}

TEST_F(KeyboardOverPipes, InstalledHandlerSeesEveryEventFirst) {
  TakesF1 hook(keyboard_->systemHandler());
  EXPECT_EQ(keyboard_->exchangeHandler(&hook), &keyboard_->systemHandler());
  type("\x1bOPx\x1b[1;2P");
  EXPECT_EQ(keyboard_->readKey(), 0x2D78);
  EXPECT_FALSE(keyboard_->keyWaiting());
  ASSERT_EQ(hook.seen.size(), 2u);
  EXPECT_EQ(hook.seen[1].modifiers, modifier::shift);
  EXPECT_EQ(keyboard_->exchangeHandler(&keyboard_->systemHandler()), &hook);
  type("\x1bOP");
  EXPECT_EQ(keyboard_->readKey(), 0x3B00) << "with the hook out, F1 is an ordinary key";
}

TEST_F(KeyboardOverPipes, SigintIsCtrlBreak) {
  CountsBreaks handler;
  EXPECT_EQ(keyboard_->exchangeBreakHandler(&handler), nullptr);
  type("ab");
  EXPECT_TRUE(keyboard_->keyWaiting());
  sigint();
  EXPECT_TRUE(keyboard_->keyWaiting());
  EXPECT_EQ(handler.breaks, 1);
  EXPECT_EQ(keyboard_->readKey(), breakWord) << "the break empties the buffer first";
  EXPECT_FALSE(keyboard_->keyWaiting());
  EXPECT_EQ(keyboard_->exchangeBreakHandler(nullptr), &handler);
}

TEST_F(KeyboardOverPipes, BreakMeantForAChildIsDropped) {
  sigint();
  pump_->discardBreaks();
  EXPECT_FALSE(keyboard_->keyWaiting());
}

TEST_F(KeyboardOverPipes, SystemHandlerIgnoresReleasesAndWordlessKeys) {
  keyboard_->deliver(keys::releaseOf(keys::character('a')));
  keyboard_->deliver(keys::named(Named::NumLock, modifier::ctrl));
  keyboard_->deliver(keys::named(Named::PrintScreen));
  EXPECT_EQ(keyboard_->buffered(), 0u);
  keyboard_->deliver(keys::named(Named::PrintScreen, modifier::ctrl));
  EXPECT_EQ(keyboard_->readKey(), 0x7200);
}

TEST_F(KeyboardOverPipes, FlushDropsWhatWasTypedAhead) {
  type("abc");
  keyboard_->flush();
  EXPECT_FALSE(keyboard_->keyWaiting());
  type("d");
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'd');
}

TEST_F(KeyboardOverPipes, WaitsFlushTheDisplayFirst) {
  keyboard_->keyWaiting();
  EXPECT_GE(waits_, 1);
  int before = waits_;
  type("q");
  keyboard_->readKey();
  EXPECT_GE(waits_, before);
}

TEST_F(KeyboardOverPipes, TerminalGoneIsReportedNotSpunOn) {
  type("z");
  hangUp();
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'z') << "what came before the end is still read";
  EXPECT_THROW(keyboard_->readKey(), Hangup);
}

TEST_F(KeyboardOverPipes, KeysTypedDuringAClockWaitArriveThroughTheHandler) {
  TakesF1 hook(keyboard_->systemHandler());
  keyboard_->exchangeHandler(&hook);
  HostClock clock(*pump_);
  type("\x1bOPk");
  auto deadline = clock.now() + std::chrono::milliseconds(40);
  clock.waitUntil(deadline);
  EXPECT_GE(clock.now(), deadline);
  EXPECT_EQ(hook.seen.size(), 1u) << "the handler runs during the wait, as an interrupt would";
  EXPECT_EQ(keyboard_->buffered(), 1u);
}

TEST_F(KeyboardOverPipes, CursorQueryReadsTheReportAndKeepsTheKeys) {
  StringSink sink;
  type("k\x1b[12;34Rm");
  auto at = pump_->queryCursor(sink, std::chrono::milliseconds(200));
  EXPECT_EQ(sink.written, "\x1b[6n");
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (Position{12, 34}));
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'k');
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'm');
}

TEST_F(KeyboardOverPipes, CursorQueryWithoutAnswerGivesUp) {
  StringSink sink;
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::milliseconds(20)), std::nullopt);
  // A report now is no longer awaited: it is Shift-F3 when it looks like one.
  type("\x1b[1;2R");
  EXPECT_EQ(keyboard_->readKey(), 0x5600);
}

TEST(HostClock, TicksAtTheBiosRate) {
  EXPECT_EQ(ticksIn(std::chrono::nanoseconds(0)), 0u);
  EXPECT_EQ(ticksIn(std::chrono::milliseconds(54)), 0u);
  EXPECT_EQ(ticksIn(std::chrono::milliseconds(55)), 1u);
  EXPECT_EQ(ticksIn(std::chrono::seconds(1)), 18u);
  EXPECT_EQ(ticksIn(std::chrono::hours(1)), 65543u);
  EXPECT_EQ(ticksIn(std::chrono::hours(24 * 365)), 574160576u);
}

}  // namespace
}  // namespace pc::host
