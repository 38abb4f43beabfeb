#include "pc/host/TerminalKeyboard.h"

#include "pc/host/MonotonicClock.h"

namespace pc::host {
namespace {

// Key words beyond this are dropped, as a full type-ahead buffer drops them; it is
// generous so that pasted text survives.
constexpr std::size_t bufferLimit = 1024;
// An empty poll this soon after the last one counts as a polling loop...
constexpr std::chrono::milliseconds pollingLoopGap{50};
// ...and sleeps this long (or until a key comes) before it answers.
constexpr std::chrono::milliseconds idleSlice{10};

}  // namespace

TerminalKeyboard::TerminalKeyboard(InputPump& pump) : pump_(pump), system_(bufferLimit) {
  pump_.setKeySink([this](const KeyEvent& event) { deliver(event); });
}

KeyHandler* TerminalKeyboard::exchangeHandler(KeyHandler* handler) {
  return installed_.exchange(handler != nullptr ? handler : &system_);
}

BreakHandler* TerminalKeyboard::exchangeBreakHandler(BreakHandler* handler) {
  return system_.exchangeBreakHandler(handler);
}

void TerminalKeyboard::deliver(const KeyEvent& event) {
  installed_.load()->onKey(event);
}

bool TerminalKeyboard::keyWaiting() {
  pump_.beforeWait();
  pump_.pump();
  if (!system_.empty()) {
    lastEmptyPoll_.reset();
    return true;
  }
  std::chrono::nanoseconds now = monotonicNow();
  if (lastEmptyPoll_ && now - *lastEmptyPoll_ < pollingLoopGap) {
    pump_.waitUntil(now + idleSlice);
    now = monotonicNow();
  }
  lastEmptyPoll_ = now;
  return !system_.empty();
}

std::uint16_t TerminalKeyboard::readKey() {
  lastEmptyPoll_.reset();
  pump_.pump();
  while (system_.empty()) pump_.waitUntil(std::nullopt);
  return system_.take();
}

void TerminalKeyboard::flush() {
  pump_.pump();
  system_.clear();
}

}  // namespace pc::host
