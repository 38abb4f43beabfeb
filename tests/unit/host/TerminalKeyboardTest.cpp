#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StringSink.h"
#include "host/EscapeDelay.h"
#include "host/HostClock.h"
#include "host/InputWait.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalKeyboard.h"
#include "pc/Keys.h"

namespace pc::host {
namespace {

using keys::Named;

// Thrown by the hang-up callback, which gives a test a way out of a readKey that would otherwise
// have no key to return.
struct Hangup {};

// A keyboard whose terminal is a pipe and whose Ctrl-Break signal is another.
class KeyboardOverPipes : public ::testing::Test {
 protected:
  KeyboardOverPipes() {
    // Non-blocking ends make a read from an empty pipe return at once instead of stopping the
    // test. Each pipe holds far more than a test types, so bytes can be written before anything
    // reads them.
    EXPECT_EQ(pipe2(input_, O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(breaks_, O_NONBLOCK | O_CLOEXEC), 0);
    usePump(InputPump::defaultEscapeDelay);
  }
  // Takes the objects down before closing the descriptors they were given. Members are destroyed
  // only after this body, so without the resets they would outlive their descriptors.
  ~KeyboardOverPipes() override {
    keyboard_.reset();
    wait_.reset();
    pump_.reset();
    for (int fd : {input_[0], input_[1], breaks_[0], breaks_[1]}) {
      // Skips an end that hangUp has closed already, or that was never opened; closing a number
      // twice could hit a descriptor opened since.
      if (fd >= 0) close(fd);
    }
  }
  // Builds the three objects anew, for tests that need another escape delay. The keyboard and the
  // wait are made from the pump, so they go first and come back last. Handlers installed on the
  // old keyboard are gone afterwards, so call this before exchanging any.
  void usePump(std::chrono::milliseconds escapeDelay) {
    keyboard_.reset();
    wait_.reset();
    pump_.emplace(input_[0], breaks_[0], escapeDelay);
    // Throwing carries the hang-up out through the call that was reading.
    pump_->setHangup([] { throw Hangup{}; });
    wait_.emplace(display_, *pump_);
    keyboard_.emplace(*pump_, *wait_);
  }
  // A single write puts all the bytes into the pipe together. A failed assertion leaves only this
  // helper; the calling test runs on.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void sigint() { ASSERT_EQ(write(breaks_[1], "b", 1), 1); }
  // With the only write end closed, the reader first gets what is still in the pipe and then end
  // of file.
  void hangUp() {
    close(input_[1]);
    input_[1] = -1;
  }

  int input_[2] = {-1, -1};
  int breaks_[2] = {-1, -1};
  StringSink sink_;
  TerminalDisplay display_{sink_, Geometry{80, 25}};
  // Optional so that usePump can destroy and rebuild them within one test.
  std::optional<InputPump> pump_;
  std::optional<InputWait> wait_;
  std::optional<TerminalKeyboard> keyboard_;
};

// Types bytes from another thread, each after its pause, as a slow link delivers them.
// Whatever is still to come when it is destroyed is not typed.
class SlowTyping {
 public:
  struct Part {
    // Counted from the write before it, not from the start of the typing.
    std::chrono::milliseconds pause;
    std::string bytes;
  };
  SlowTyping(int fd, std::vector<Part> parts)
      : thread_([this, fd, parts = std::move(parts)] {
          // The lock is held except while waiting, so stop_ cannot change in the middle of a
          // write.
          std::unique_lock<std::mutex> lock(mutex_);
          for (const Part& p : parts) {
            // Returns the value of stop_: false when the pause has run its full time, true when
            // the destructor wants the thread to end, which cuts even a pause of ten seconds
            // short.
            if (stopped_.wait_for(lock, p.pause, [this] { return stop_; })) return;
            [[maybe_unused]] ssize_t n = write(fd, p.bytes.data(), p.bytes.size());
          }
        }) {}
  ~SlowTyping() {
    {
      // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
      // and its sleep. The lock must be released before join, because the thread needs it to
      // return from its wait.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }
  // The thread holds a pointer to this object, so a copy could not take it over.
  SlowTyping(const SlowTyping&) = delete;
  SlowTyping& operator=(const SlowTyping&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

// Takes F1 away and passes everything else on, as the wizard's hook does.
class TakesF1 : public KeyHandler {
 public:
  explicit TakesF1(KeyHandler& next) : next_(next) {}
  void onKey(const KeyEvent& e) override {
    // Compares the scan code alone, so F1 with Shift is taken away as well.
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

// Three keys from one read stay in order: F1, then a as scan code 0x1E with character 0x61, then
// Ctrl-Left.
TEST_F(KeyboardOverPipes, ReadKeyDecodesWhatTheTerminalSends) {
  type("\x1bOPa\x1b[1;5D");
  EXPECT_EQ(keyboard_->readKey(), 0x3B00);
  EXPECT_EQ(keyboard_->readKey(), 0x1E61);
  EXPECT_EQ(keyboard_->readKey(), 0x7300);
  EXPECT_FALSE(keyboard_->keyWaiting());
}

// The first call cannot tell Esc from the start of a sequence and reports no key. readKey waits
// until the escape delay has passed and then gets Esc, 0x011B.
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

// Exchanging returns the handler that was in place, which lets a hook be removed by putting the
// old one back. F1 and Shift-F1 stop at the hook, so x is the only key that reaches the buffer.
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
  // Brings a and b into the buffer, so that the break has something to empty.
  EXPECT_TRUE(keyboard_->keyWaiting());
  sigint();
  EXPECT_TRUE(keyboard_->keyWaiting());
  EXPECT_EQ(handler.breaks, 1);
  EXPECT_EQ(keyboard_->readKey(), breakWord) << "the break empties the buffer first";
  EXPECT_FALSE(keyboard_->keyWaiting());
  EXPECT_EQ(keyboard_->exchangeBreakHandler(nullptr), &handler);
}

// deliver skips the pipe and hands events straight to the handler. A key release and keys without
// a word leave the buffer empty, while Ctrl-PrintScreen does have a word, 0x7200.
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
  // Nothing has read the pipe yet, so the flush must also drop bytes that are still waiting there.
  keyboard_->flush();
  EXPECT_FALSE(keyboard_->keyWaiting());
  type("d");
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'd');
}

// The order inside flush is what counts: old input has to go before the pending output is sent.
// The other way round, the answer to the prompt would be dropped with the type-ahead.
TEST_F(KeyboardOverPipes, FlushKeepsAKeyTypedInAnswerToOutputNotYetSent) {
  // "Hit any key": the type-ahead is dropped, then the prompt appears and is
  // answered at once.
  type("early");
  display_.write({1, 1}, "Hit any key", 0x07);
  sink_.onWrite = [this] {
    sink_.onWrite = nullptr;
    type("k");
  };
  keyboard_->flush();
  // Keeps a failure from hanging: if k were lost, z would end the wait after ten seconds and the
  // comparison would fail. Normally it is destroyed long before that and types nothing.
  SlowTyping rescue(input_[1], {{std::chrono::seconds(10), "z"}});
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'k');
}

TEST_F(KeyboardOverPipes, KeyTypedAsTheFlushedPromptAppearsEndsTheWait) {
  // The sysop answers the moment the prompt is on the screen: the key arrives
  // during the flush that comes before the wait.
  sink_.onWrite = [this] {
    sink_.onWrite = nullptr;
    type("k");
  };
  display_.write({1, 1}, "Press a key", 0x07);
  // Only if the wait missed that key would this later one end it.
  SlowTyping rescue(input_[1], {{std::chrono::seconds(10), "z"}});
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'k');
  EXPECT_NE(sink_.written.find("Press a key"), std::string::npos);
  EXPECT_FALSE(keyboard_->keyWaiting()) << "the key lagged one behind";
}

TEST_F(KeyboardOverPipes, SameForAClockWaitAndAPollingLoop) {
  HostClock clock(*wait_);
  sink_.onWrite = [this] {
    sink_.onWrite = nullptr;
    type("c");
  };
  display_.write({1, 1}, "x", 0x07);
  // The deadline is the present moment, yet the wait still sends the pending output and takes in
  // the key typed in answer.
  clock.waitUntil(clock.now());
  EXPECT_EQ(keyboard_->buffered(), 1u) << "delivered during the clock's wait";
  keyboard_->flush();

  sink_.onWrite = [this] {
    sink_.onWrite = nullptr;
    type("p");
  };
  display_.write({1, 1}, "y", 0x07);
  SlowTyping rescue(input_[1], {{std::chrono::seconds(10), "z"}});
  int passes = 0;
  while (!keyboard_->keyWaiting()) ++passes;
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'p');
  // The very first call has to notice the key that arrived while it was sending the output.
  EXPECT_EQ(passes, 0);
}

TEST_F(KeyboardOverPipes, PollingLoopSleepsUntilAKeyInsteadOfSpinning) {
  // With a wake-up every few milliseconds the loop would make dozens of passes.
  SlowTyping later(input_[1], {{std::chrono::milliseconds(300), " "}});
  int passes = 0;
  while (!keyboard_->keyWaiting()) ++passes;
  // One empty pass is allowed; after it keyWaiting itself has to sleep until the space arrives.
  EXPECT_LE(passes, 1);
  EXPECT_EQ(keyboard_->readKey() & 0xFF, ' ');
}

// The hook keeps F1 out of the buffer, so keyWaiting has no key to report. It must return all the
// same once an event was handled, or the loop could not test its own condition.
TEST_F(KeyboardOverPipes, PollingLoopWakesForAKeyItsHandlerTakesAway) {
  TakesF1 hook(keyboard_->systemHandler());
  keyboard_->exchangeHandler(&hook);
  SlowTyping later(input_[1], {{std::chrono::milliseconds(300), "\x1bOP"}});
  int passes = 0;
  while (!keyboard_->keyWaiting() && hook.seen.empty()) ++passes;
  EXPECT_LE(passes, 2);
  EXPECT_EQ(hook.seen.size(), 1u) << "the loop sees the latch without another key";
}

TEST_F(KeyboardOverPipes, SequenceSplitIntoSlowReadsIsOneKey) {
  // Each pause is below the escape delay, all of them together above it: the delay
  // runs from the last byte.
  usePump(std::chrono::milliseconds(300));
  using std::chrono::milliseconds;
  // From ESC to ~ takes about 400 ms against a delay of 300 ms, so a delay counted from the first
  // byte would break F5 into Esc and loose characters.
  SlowTyping typing(input_[1], {{milliseconds(0), "\x1b"},
                                {milliseconds(100), "["},
                                {milliseconds(100), "1"},
                                {milliseconds(100), "5"},
                                {milliseconds(100), "~"},
                                {milliseconds(0), "a"}});
  EXPECT_EQ(keyboard_->readKey(), 0x3F00) << "F5";
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'a');
}

TEST_F(KeyboardOverPipes, AltSendingEscBeforeF1IsAltF1) {
  usePump(std::chrono::milliseconds(300));
  using std::chrono::milliseconds;
  // ESC and ESC O are each held for 100 ms, within the delay of 300 ms, until P completes Alt-F1.
  SlowTyping typing(
      input_[1],
      {{milliseconds(0), "\x1b"}, {milliseconds(100), "\x1bO"}, {milliseconds(100), "P"}});
  EXPECT_EQ(keyboard_->readKey(), 0x6800);
  EXPECT_FALSE(keyboard_->keyWaiting()) << "no Esc before it";
}

// Only plain digits from 0 to 10000 are accepted. Anything else gives the fallback of 100 ms:
// 10001 is not cut down to the limit, and a sign, a unit or a leading space spoils the whole
// value.
TEST(EscapeDelay, ComesFromEscdelayInMilliseconds) {
  using std::chrono::milliseconds;
  struct Case {
    const char* value;
    milliseconds delay;
  };
  for (const Case& c : {Case{nullptr, milliseconds(100)}, Case{"", milliseconds(100)},
                        Case{"25", milliseconds(25)}, Case{"0", milliseconds(0)},
                        Case{"10000", milliseconds(10000)}, Case{"10001", milliseconds(100)},
                        Case{"-5", milliseconds(100)}, Case{"+5", milliseconds(100)},
                        Case{"5ms", milliseconds(100)}, Case{" 5", milliseconds(100)}}) {
    // The null value is printed as a word, since streaming a null char pointer is undefined.
    EXPECT_EQ(escapeDelayFrom(c.value, milliseconds(100)), c.delay)
        << (c.value ? c.value : "unset");
  }
}

TEST_F(KeyboardOverPipes, WhatAChildLeftUnreadIsReadAsTheSysopTypedIt) {
  struct Case {
    tcflag_t iflag;
    std::string bytes;
    std::vector<std::uint16_t> words;
  };
  const std::uint16_t enter = 0x1C0D;
  const std::uint16_t ctrlJ = 0x240A;
  for (const Case& c :
       {Case{ICRNL, "Y\n", {0x1559, enter}},  // the usual settings
        Case{ICRNL | IGNCR, "Y\n", {0x1559, ctrlJ}}, Case{INLCR, "\r", {ctrlJ}},
        Case{ICRNL | INLCR, "\r\n", {ctrlJ, enter}}, Case{0, "\n\r", {ctrlJ, enter}}}) {
    termios settings{};
    settings.c_iflag = c.iflag;
    pump_->feedTyped(c.bytes, settings);
    for (std::uint16_t word : c.words) EXPECT_EQ(keyboard_->readKey(), word) << c.iflag;
    EXPECT_FALSE(keyboard_->keyWaiting());
  }
  type("\n");
  EXPECT_EQ(keyboard_->readKey(), ctrlJ) << "typed in raw mode, LF is Ctrl-J";
}

TEST_F(KeyboardOverPipes, TerminalGoneIsReportedNotSpunOn) {
  type("z");
  hangUp();
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'z') << "what came before the end is still read";
  // At end of file the pipe stays readable, so a reader that ignored it would loop for ever; the
  // callback's exception ends the call instead.
  EXPECT_THROW(keyboard_->readKey(), Hangup);
}

TEST_F(KeyboardOverPipes, KeysTypedDuringAClockWaitArriveThroughTheHandler) {
  TakesF1 hook(keyboard_->systemHandler());
  keyboard_->exchangeHandler(&hook);
  HostClock clock(*wait_);
  type("\x1bOPk");
  auto deadline = clock.now() + std::chrono::milliseconds(40);
  clock.waitUntil(deadline);
  // A key that arrives must not end the clock's wait early.
  EXPECT_GE(clock.now(), deadline);
  EXPECT_EQ(hook.seen.size(), 1u) << "the handler runs during the wait, as an interrupt would";
  EXPECT_EQ(keyboard_->buffered(), 1u);
}

// The report lies between two keys in the same read. The query picks out row 12, column 34 and
// leaves k and m for the keyboard in their order.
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

TEST_F(KeyboardOverPipes, CursorQueryAnsweredLateAndInPiecesKeepsWhatCameBetween) {
  // The terminal answers only after the query was sent, in two reads, with a key
  // typed before the answer and a Ctrl-Break in between: all of it arrives.
  CountsBreaks handler;
  keyboard_->exchangeBreakHandler(&handler);
  StringSink sink;
  std::thread terminal([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    type("k\x1b[12");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sigint();
    type(";34R");
  });
  auto at = pump_->queryCursor(sink, std::chrono::seconds(5));
  // Joined before the first assertion that can leave the test, because destroying a thread that is
  // still joinable ends the program.
  terminal.join();
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (Position{12, 34}));
  EXPECT_EQ(handler.breaks, 1);
  // The k had been buffered when the break came, and the break emptied the buffer. The
  // half-received report was not harmed by it.
  EXPECT_EQ(keyboard_->readKey(), breakWord) << "the break came after the k";
  type("m");
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'm');
  keyboard_->exchangeBreakHandler(nullptr);
}

// A Ctrl-Break that is waiting with the answer is delivered by the same wait, the
// keys before it kept: the query's wait reads the signal pipe the sleep saw readable.
TEST_F(KeyboardOverPipes, CursorQueryDeliversABreakThatCameWithTheAnswer) {
  CountsBreaks handler;
  keyboard_->exchangeBreakHandler(&handler);
  StringSink sink;
  type("k\x1b[5;7R");
  sigint();
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::seconds(5)), (Position{5, 7}));
  EXPECT_EQ(pump_->breaksDelivered(), 1u);
  EXPECT_EQ(handler.breaks, 1);
  EXPECT_EQ(keyboard_->readKey(), breakWord) << "the break came after the k";
  keyboard_->exchangeBreakHandler(nullptr);
}

// A query that times out leaves its answer owed. Until that answer has come a further query writes
// no new request, as otherwise two reports would arrive for one question.
TEST_F(KeyboardOverPipes, ACursorReportThatComesLateIsSwallowedAndNotAskedTwice) {
  StringSink sink;
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_EQ(sink.written, "\x1b[6n") << "no second request while the first answer is owed";
  // The answer comes while keys are read: it is no key (it would be Shift-F3).
  type("\x1b[1;2Rk");
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'k');
  type("\x1b[7;8R");
  // The late report has settled the debt, so this query sends a request of its own and takes the
  // waiting bytes as its answer.
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::seconds(5)), (Position{7, 8}));
  EXPECT_EQ(sink.written, "\x1b[6n\x1b[6n");
  ASSERT_TRUE(pump_->lastRoundTrip());
  // Nothing owed now: the same bytes are Shift-F3 again.
  type("\x1b[1;2R");
  EXPECT_EQ(keyboard_->readKey(), 0x5600);
}

// A report is believed only when it lies on the screen: one beyond it is an answer
// all the same (nothing more is waited for, the next query asks again) but no place.
TEST_F(KeyboardOverPipes, ACursorReportOffTheScreenIsNoPosition) {
  pump_->setScreenSize([] { return Geometry{80, 25}; });
  StringSink sink;
  for (const char* lie : {"\x1b[99;99R", "\x1b[26;1R", "\x1b[1;81R", "\x1b[0;5R", "\x1b[5;0R"}) {
    type(lie);
    EXPECT_EQ(pump_->queryCursor(sink, std::chrono::seconds(5)), std::nullopt) << lie + 1;
  }
  type("\x1b[25;80R");
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::seconds(5)), (Position{25, 80}));
  EXPECT_EQ(sink.written.size(), 6 * std::string("\x1b[6n").size()) << "each asked anew";
  EXPECT_FALSE(keyboard_->keyWaiting());
}

// What a terminal answers besides the report (device attributes right after it, an
// OSC colour, a mode report) is dropped whole; the keys around it arrive.
TEST_F(KeyboardOverPipes, OtherAnswersAroundACursorReportAreDropped) {
  StringSink sink;
  type("k\x1b[12;34R\x1b[?1;2c\x1b[>0;276;0c\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;2$ym");
  EXPECT_EQ(pump_->queryCursor(sink, std::chrono::seconds(5)), (Position{12, 34}));
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'k');
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'm');
  EXPECT_FALSE(keyboard_->keyWaiting());
}

// An answer that a slow link cuts into pieces with pauses longer than the escape
// delay is dropped to its end all the same.
TEST_F(KeyboardOverPipes, AnAnswerInPiecesAcrossTheEscapeDelayIsDroppedWhole) {
  usePump(std::chrono::milliseconds(30));
  using std::chrono::milliseconds;
  SlowTyping typing(input_[1], {{milliseconds(0), "\x1b[?1;"},
                                {milliseconds(120), "2c\x1b]11;rgb:0000/"},
                                {milliseconds(120), "0000/0000\x07"},
                                {milliseconds(120), "q"}});
  EXPECT_EQ(keyboard_->readKey() & 0xFF, 'q');
  EXPECT_FALSE(keyboard_->keyWaiting());
}

// The PC timer runs at 1193182 Hz divided by 65536, about 18.2 ticks a second or 54.9 ms each, and
// the result is rounded down: 54 ms is no tick and 55 ms is one.
TEST(HostClock, TicksAtTheBiosRate) {
  EXPECT_EQ(ticksIn(std::chrono::nanoseconds(0)), 0u);
  EXPECT_EQ(ticksIn(std::chrono::milliseconds(54)), 0u);
  EXPECT_EQ(ticksIn(std::chrono::milliseconds(55)), 1u);
  EXPECT_EQ(ticksIn(std::chrono::seconds(1)), 18u);
  EXPECT_EQ(ticksIn(std::chrono::hours(1)), 65543u);
  // A year checks range and precision: its nanoseconds times 1193182 do not fit in 64 bits, and
  // 8760 times the rounded hourly count would fall almost 3900 ticks short.
  EXPECT_EQ(ticksIn(std::chrono::hours(24 * 365)), 574160576u);
}

}  // namespace
}  // namespace pc::host
