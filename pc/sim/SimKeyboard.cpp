/*
 * Feeds key events to the installed handler, at first the type-ahead buffer that polls and reads
 * look at. Those calls deliver arrived events first and draw on the script only while the buffer
 * is empty. Timed events come in through advanceTo instead.
 */
#include "pc/sim/SimKeyboard.h"

#include <algorithm>

#include "pc/Keys.h"
#include "pc/sim/EventLog.h"

namespace pc::sim {
namespace {

// A program polling this often in a row with nothing scripted would spin for ever.
constexpr long maxIdlePolls = 200000;

}  // namespace

SimKeyboard::SimKeyboard(EventLog& log) : log_(log) {}

KeyHandler* SimKeyboard::exchangeHandler(KeyHandler* handler) {
  // What has already arrived belongs to the old handler, so it goes out before the swap.
  deliverArrived();
  KeyHandler* previous = installed_;
  installed_ = handler;
  log_.add(handler == &system_ ? "keyboard.handler system" : "keyboard.handler program");
  return previous;
}

BreakHandler* SimKeyboard::exchangeBreakHandler(BreakHandler* handler) {
  return system_.exchangeBreakHandler(handler);
}

void SimKeyboard::queue(const std::vector<KeyEvent>& events) {
  script_.insert(script_.end(), events.begin(), events.end());
}

void SimKeyboard::type(std::string_view text) {
  queue(keys::text(text));
}

void SimKeyboard::press(const KeyEvent& event) {
  installed_->onKey(event);
}

void SimKeyboard::pressAt(std::chrono::nanoseconds when, const KeyEvent& event) {
  timed_.emplace(when, event);
}

void SimKeyboard::advanceTo(std::chrono::nanoseconds now) {
  while (!timed_.empty() && timed_.begin()->first <= now) {
    KeyEvent e = timed_.begin()->second;
    // Removed before delivery, so a handler that advances the clock again does not meet the same
    // event twice.
    timed_.erase(timed_.begin());
    press(e);
  }
}

bool SimKeyboard::deliverNext() {
  if (script_.empty()) return false;
  KeyEvent e = script_.front();
  script_.pop_front();
  press(e);
  return true;
}

void SimKeyboard::deliverArrived() {
  // In order of arrival: one not due yet holds back those after it.
  while (!arrived_.empty()) {
    if (arrived_.front().callsBefore > 0) {
      // Every waiting event counts this call, not just the first: counts of 1 and 0 deliver
      // nothing now and both events at the next call.
      for (Arrived& a : arrived_) a.callsBefore = std::max(0, a.callsBefore - 1);
      return;
    }
    KeyEvent e = arrived_.front().event;
    arrived_.pop_front();
    press(e);
  }
}

bool SimKeyboard::keyWaiting() {
  deliverArrived();
  // At most one scripted event is delivered a poll. It may leave the buffer empty when the handler
  // keeps it, so the buffer is tested again below.
  if (system_.empty() && !deliverNext()) {
    if (++idlePolls_ > maxIdlePolls) {
      throw Blocked("program polls the keyboard with no key left to deliver");
    }
    return false;
  }
  idlePolls_ = 0;
  return !system_.empty();
}

std::uint16_t SimKeyboard::readKey() {
  deliverArrived();
  while (system_.empty()) {
    if (!deliverNext()) throw Blocked("program waits for a key with none left to deliver");
  }
  idlePolls_ = 0;
  return system_.take();
}

void SimKeyboard::flush() {
  deliverArrived();
  system_.clear();
  log_.add("keyboard.flush");
}

}  // namespace pc::sim
