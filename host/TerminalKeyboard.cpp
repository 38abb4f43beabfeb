#include "host/TerminalKeyboard.h"

#include "host/MonotonicClock.h"

namespace pc::host {
namespace {

// Key words beyond this are dropped, as a full type-ahead buffer drops them; it is
// generous so that pasted text survives.
constexpr std::size_t bufferLimit = 1024;

}  // namespace

TerminalKeyboard::TerminalKeyboard(InputPump& pump, InputWait& wait)
    : wait_(wait), system_(bufferLimit) {
  pump.setKeySink([this](const KeyEvent& event) { deliver(event); });
}

KeyHandler* TerminalKeyboard::exchangeHandler(KeyHandler* handler) {
  wait_.deliver();
  lastEmptyPoll_.reset();
  return installed_.exchange(handler != nullptr ? handler : &system_);
}

BreakHandler* TerminalKeyboard::exchangeBreakHandler(BreakHandler* handler) {
  return system_.exchangeBreakHandler(handler);
}

void TerminalKeyboard::deliver(const KeyEvent& event) {
  lastEmptyPoll_.reset();
  installed_.load()->onKey(event);
}

bool TerminalKeyboard::keyWaiting() {
  std::optional<std::chrono::nanoseconds> previous = lastEmptyPoll_;
  wait_.deliver();
  if (!system_.empty()) {
    lastEmptyPoll_.reset();
    return true;
  }
  // A delivered event (one the installed handler took away included) resets the
  // note, so the loop gets to see it before it sleeps again.
  if (previous && lastEmptyPoll_ == previous && monotonicNow() - *previous < pollingLoopGap) {
    while (!wait_.until(std::nullopt)) {
    }
  }
  if (!system_.empty()) {
    lastEmptyPoll_.reset();
    return true;
  }
  lastEmptyPoll_ = monotonicNow();
  return false;
}

std::uint16_t TerminalKeyboard::readKey() {
  lastEmptyPoll_.reset();
  wait_.deliver();
  while (system_.empty()) wait_.until(std::nullopt);
  return system_.take();
}

void TerminalKeyboard::deliverArrived() {
  wait_.deliver();
}

void TerminalKeyboard::flush() {
  lastEmptyPoll_.reset();
  // What is dropped is what came before the output not yet sent appears.
  wait_.deliverBeforeOutput();
  system_.clear();
}

}  // namespace pc::host
