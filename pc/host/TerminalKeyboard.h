#pragma once
// The PC keyboard over a terminal: key events from the input pump go through the
// installed handler, as the keyboard interrupt would deliver them, and the system's
// handler keeps the BIOS type-ahead buffer. Every keyboard call pumps input first.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "pc/Keyboard.h"
#include "pc/TypeAhead.h"
#include "pc/host/InputPump.h"

namespace pc::host {

class TerminalKeyboard : public Keyboard {
 public:
  // Makes itself the pump's key sink. Pre: pump outlives the keyboard.
  explicit TerminalKeyboard(InputPump& pump);

  KeyHandler* exchangeHandler(KeyHandler* handler) override;
  KeyHandler& systemHandler() override { return system_; }
  BreakHandler* exchangeBreakHandler(BreakHandler* handler) override;
  // Never blocks for long: a caller that polls in a tight loop is put to sleep for a
  // short slice in poll() each time, waking at once when a key arrives.
  bool keyWaiting() override;
  std::uint16_t readKey() override;  // sleeps in poll() until a key word is buffered
  void flush() override;

  // The keyboard interrupt: hands the event to the installed handler.
  void deliver(const KeyEvent& event);

  std::size_t buffered() const { return system_.size(); }

 private:
  InputPump& pump_;
  TypeAhead system_;
  std::atomic<KeyHandler*> installed_{&system_};
  std::optional<std::chrono::nanoseconds> lastEmptyPoll_;
};

}  // namespace pc::host
