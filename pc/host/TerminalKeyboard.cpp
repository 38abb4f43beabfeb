#include "pc/host/TerminalKeyboard.h"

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

TerminalKeyboard::TerminalKeyboard(InputPump& pump) : pump_(pump) {
  pump_.setKeySink([this](const KeyEvent& event) { deliver(event); });
}

void TerminalKeyboard::SystemHandler::onKey(const KeyEvent& event) {
  if (event.release || !event.word) return;
  auto& buffer = keyboard_.buffer_;
  if (*event.word == breakWord && event.scan == 0x46) {
    buffer.clear();
    if (BreakHandler* h = keyboard_.breakHandler_.load()) h->onBreak();
  }
  if (buffer.size() < bufferLimit) buffer.push_back(*event.word);
}

KeyHandler* TerminalKeyboard::exchangeHandler(KeyHandler* handler) {
  return installed_.exchange(handler != nullptr ? handler : &system_);
}

BreakHandler* TerminalKeyboard::exchangeBreakHandler(BreakHandler* handler) {
  return breakHandler_.exchange(handler);
}

void TerminalKeyboard::deliver(const KeyEvent& event) {
  installed_.load()->onKey(event);
}

bool TerminalKeyboard::keyWaiting() {
  pump_.beforeWait();
  pump_.pump();
  if (!buffer_.empty()) {
    lastEmptyPoll_.reset();
    return true;
  }
  std::chrono::nanoseconds now = monotonicNow();
  if (lastEmptyPoll_ && now - *lastEmptyPoll_ < pollingLoopGap) {
    pump_.waitUntil(now + idleSlice);
    now = monotonicNow();
  }
  lastEmptyPoll_ = now;
  return !buffer_.empty();
}

std::uint16_t TerminalKeyboard::readKey() {
  lastEmptyPoll_.reset();
  pump_.pump();
  while (buffer_.empty()) pump_.waitUntil(std::nullopt);
  std::uint16_t word = buffer_.front();
  buffer_.pop_front();
  return word;
}

void TerminalKeyboard::flush() {
  pump_.pump();
  buffer_.clear();
}

}  // namespace pc::host
