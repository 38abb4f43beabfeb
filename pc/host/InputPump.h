#pragma once
// Reads the terminal without blocking, decodes its bytes and delivers the key events
// through a sink (the keyboard interrupt), together with a Ctrl-Break for every byte
// on the break pipe. Waits sleep in poll() on both; nothing here spins.

#include <chrono>
#include <functional>
#include <optional>

#include "pc/Keyboard.h"
#include "pc/host/MonotonicClock.h"
#include "pc/host/TerminalKeyDecoder.h"
#include "pc/host/TerminalSink.h"

namespace pc::host {

class InputPump {
 public:
  // input: the terminal (or, in tests, any readable fd). breakFd: -1 for none.
  // Both must not block on read (a raw-mode terminal or O_NONBLOCK).
  InputPump(int input, int breakFd);

  void setKeySink(std::function<void(const KeyEvent&)> sink) { sink_ = std::move(sink); }
  // Called before every wait (the display flushes its output there).
  void setBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }
  // Called once when the terminal has gone away (end of file or hang-up); input is
  // not read after that. Default: the process gets SIGHUP.
  void setHangup(std::function<void()> hook) { hangup_ = std::move(hook); }

  // Delivers whatever has arrived; a lone Esc once it has waited its time. Never waits.
  void pump();
  // Sleeps until input arrives (then pumps it) or the deadline passes; without a
  // deadline until some input or an Esc timeout has been handled.
  void waitUntil(std::optional<std::chrono::nanoseconds> deadline);
  void beforeWait() {
    if (beforeWait_) beforeWait_();
  }

  // Asks the terminal for its cursor (ESC [6n through sink) and waits up to timeout
  // for the answer, delivering keys that come meanwhile. Pre: the display's output
  // has been flushed.
  std::optional<Position> queryCursor(TerminalSink& sink, std::chrono::nanoseconds timeout);

  // Delivers what has arrived, an incomplete sequence as if its time had run out.
  void settle();

  // Drops the Ctrl-Breaks noted so far (those meant for a child).
  void discardBreaks();

 private:
  void deliver(std::vector<TerminalInput> inputs);
  bool readInput();  // false when the terminal has gone away
  void readBreaks(bool deliverThem);
  void lostInput();

  int input_;
  int breakFd_;
  TerminalKeyDecoder decoder_;
  std::optional<std::chrono::nanoseconds> pendingSince_;
  std::optional<Position> report_;
  std::function<void(const KeyEvent&)> sink_;
  std::function<void()> beforeWait_;
  std::function<void()> hangup_;
};

}  // namespace pc::host
