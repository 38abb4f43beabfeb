#pragma once
// The PC keyboard over a terminal: key events from the input pump go through the
// installed handler, as the keyboard interrupt would deliver them, and the system's
// handler keeps the BIOS type-ahead buffer. Every keyboard call delivers the input
// that has arrived first.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "host/InputPump.h"
#include "host/InputWait.h"
#include "pc/Keyboard.h"
#include "pc/TypeAhead.h"

namespace pc::host {

class TerminalKeyboard : public Keyboard {
 public:
  // Makes itself the pump's key sink. Pre: pump and wait outlive the keyboard.
  TerminalKeyboard(InputPump& pump, InputWait& wait);

  // What has arrived goes to the handler being replaced first, as the interrupt
  // would have delivered it before the exchange.
  KeyHandler* exchangeHandler(KeyHandler* handler) override;
  KeyHandler& systemHandler() override { return system_; }
  BreakHandler* exchangeBreakHandler(BreakHandler* handler) override;
  // Answers at once, except in a polling loop: an empty poll that follows an empty
  // poll with no keyboard event or call in between (and less than pollingLoopGap
  // later) sleeps until the next key event or Ctrl-Break, since until then nothing
  // can change the answer the loop waits for. So a loop over it wakes only for input.
  bool keyWaiting() override;
  std::uint16_t readKey() override;  // sleeps in poll() until a key word is buffered
  // Drops the keys typed so far, before output not yet sent reaches the terminal.
  void flush() override;
  // Flushes the display and delivers what has arrived; never sleeps. A polling loop
  // that calls it between its polls still sleeps (it changes nothing they answer).
  void deliverArrived() override;

  // The keyboard interrupt: hands the event to the installed handler.
  void deliver(const KeyEvent& event);

  std::size_t buffered() const { return system_.size(); }

  static constexpr std::chrono::milliseconds pollingLoopGap{50};

 private:
  InputWait& wait_;
  TypeAhead system_;
  std::atomic<KeyHandler*> installed_{&system_};
  std::optional<std::chrono::nanoseconds> lastEmptyPoll_;
};

}  // namespace pc::host
