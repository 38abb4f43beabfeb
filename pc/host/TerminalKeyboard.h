#pragma once
// The PC keyboard over a terminal: key events from the input pump go through the
// installed handler, as the keyboard interrupt would deliver them, and the system's
// handler keeps the BIOS type-ahead buffer. Every keyboard call pumps input first.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "pc/Keyboard.h"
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

  std::size_t buffered() const { return buffer_.size(); }

 private:
  class SystemHandler : public KeyHandler {
   public:
    explicit SystemHandler(TerminalKeyboard& keyboard) : keyboard_(keyboard) {}
    void onKey(const KeyEvent& event) override;

   private:
    TerminalKeyboard& keyboard_;
  };

  InputPump& pump_;
  SystemHandler system_{*this};
  std::atomic<KeyHandler*> installed_{&system_};
  std::atomic<BreakHandler*> breakHandler_{nullptr};
  std::deque<std::uint16_t> buffer_;
  std::optional<std::chrono::nanoseconds> lastEmptyPoll_;
};

}  // namespace pc::host
