#pragma once
// Reads the terminal without blocking, decodes its bytes and delivers the key events
// through a sink (the keyboard interrupt), together with a Ctrl-Break for every break
// byte on the signal pipe. Waits sleep in poll() on both; nothing here spins.

#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>

#include "host/Geometry.h"
#include "host/MonotonicClock.h"
#include "host/TerminalKeyDecoder.h"
#include "host/TerminalSink.h"
#include "pc/Keyboard.h"

namespace pc::host {

class InputPump {
 public:
  // How long the decoder waits for the rest of a sequence after its last byte, unless
  // the caller says otherwise (ESCDELAY): a byte's time down to 50 bit/s and a short
  // stall of a link, while a lone Esc still acts within a fifth of a second and an Esc
  // followed by a deliberate next key stays two keys, not an Alt key.
  static constexpr std::chrono::milliseconds defaultEscapeDelay{200};

  // input: the terminal (or, in tests, any readable fd). signalFd: -1 for none; each
  // byte 'b' on it is a Ctrl-Break, any other byte only wakes a wait. Both must not
  // block on read (a raw-mode terminal or O_NONBLOCK).
  InputPump(int input, int signalFd, std::chrono::milliseconds escapeDelay = defaultEscapeDelay);

  void setKeySink(std::function<void(const KeyEvent&)> sink) { sink_ = std::move(sink); }
  // The key strings of the terminal's description, decoded before the built-in ones.
  void addKeyStrings(const std::vector<TerminalKeyString>& strings) {
    decoder_.addKeyStrings(strings);
  }
  // The terminal's character set for bytes 0x80-0xFF (see TerminalKeyDecoder).
  void useCharset(const TerminalCharset* charset) { decoder_.useCharset(charset); }
  // Called once when the terminal has gone away (end of file or hang-up); input is
  // not read after that. Default: the process gets SIGHUP.
  void setHangup(std::function<void()> hook) { hangup_ = std::move(hook); }
  // The terminal's size as the machine knows it when a cursor report comes (0 in
  // either way, or no function: not known); a report outside it is no position.
  void setScreenSize(std::function<Geometry()> size) { screenSize_ = std::move(size); }

  // Delivers whatever has arrived; an incomplete sequence once the escape delay has
  // passed since its last byte. Never waits. Result: how many inputs (keys, breaks,
  // cursor reports) it delivered.
  std::size_t pump();
  // Pumps; only when that delivered nothing, sleeps until input arrives, a signal
  // byte comes, the escape delay of an incomplete sequence runs out or the deadline
  // passes, and pumps again. True when anything was delivered. The pump before the
  // sleep is part of the wait, so input that arrived before the call always ends it
  // at once; so does a signal byte other than a break that this pump takes off the
  // pipe (false): its continue or resize may have been noted after the caller last
  // looked, and the byte that would have woken the sleep is gone.
  bool waitUntil(std::optional<std::chrono::nanoseconds> deadline);
  // The same wait without a deadline that also ends when fd is readable (or has
  // hung up), for a read of a file that has nothing yet.
  bool waitUntilReadable(int fd);

  // How many Ctrl-Breaks it has delivered so far.
  std::size_t breaksDelivered() const { return breaks_; }

  // Asks the terminal for its cursor (ESC [6n through sink) and waits up to timeout
  // for the answer, delivering keys that come meanwhile. An answer outside the
  // screen (see setScreenSize) ends the wait as any answer does, but gives no
  // position: none. One answer is owed at a time: while an earlier one is, that is waited for up to
  // its own deadline first, and when it has not come by then nothing is asked (none). An answer
  // that comes after its wait is swallowed wherever input is read, never taken for keys; until it
  // has come the terminal is not asked again, so a terminal that went quiet costs one wait, not one
  // a query. Pre: the display's output has been flushed.
  std::optional<Position> queryCursor(TerminalSink& sink, std::chrono::nanoseconds timeout);
  // Waits, delivering keys, until no cursor report is owed or the owed one's deadline
  // has passed. True when none is owed.
  bool awaitOwedReport();
  // How long the last answered query took from the request to its answer.
  std::optional<std::chrono::nanoseconds> lastRoundTrip() const { return lastRoundTrip_; }

  // Delivers what has arrived, an incomplete sequence as if its time had run out.
  void settle();
  // Whether a cursor report asked for has not come yet.
  bool owesReport() const { return owed_.has_value(); }
  // The owed report came while the input went elsewhere (to a child) and was taken
  // out there.
  void reportTakenElsewhere();
  // Delivers a Ctrl-Break, as one that came on the signal pipe.
  void deliverBreak();
  // Delivers bytes the sysop typed under settings as if read from the input (keys a
  // child left unread): with ICRNL an LF is the Enter key that the terminal turned
  // into LF, with INLCR a CR is a Ctrl-J.
  void feedTyped(std::string bytes, const termios& settings);

  std::chrono::milliseconds escapeDelay() const { return escapeDelay_; }

 private:
  std::size_t deliver(std::vector<TerminalInput> inputs);
  // Whether a reported cursor lies on the screen.
  bool onScreen(Position at) const;
  // Reads everything the terminal holds; false when it has gone away. readable: poll()
  // has just reported the input readable.
  bool readInput(std::size_t& delivered, const termios* typedUnder = nullptr,
                 bool readable = false);
  std::size_t feed(char* bytes, std::size_t n, const termios* typedUnder);
  std::size_t readSignals();
  // pump() without reading the input: an incomplete sequence whose time has run out,
  // and the signal pipe when readSignalPipe.
  std::size_t pumpPendingAndSignals(bool readSignalPipe);
  // The sleeping half of waitUntil: sleeps until input, a signal byte, the escape
  // delay of an incomplete sequence or the deadline, then delivers what arrived.
  // alsoFd: one more descriptor whose input ends the sleep (-1: none).
  bool sleepThenPump(std::optional<std::chrono::nanoseconds> deadline, int alsoFd = -1);
  void lostInput();

  int input_;
  int signalFd_;
  std::chrono::milliseconds escapeDelay_;
  TerminalKeyDecoder decoder_;
  // When the last byte of the incomplete sequence the decoder holds was read.
  std::optional<std::chrono::nanoseconds> lastByteAt_;
  // The cursor report asked for and not yet received.
  struct OwedReport {
    std::chrono::nanoseconds askedAt;
    std::chrono::nanoseconds deadline;  // waited for until then
  };
  std::optional<OwedReport> owed_;
  std::optional<Position> report_;
  std::optional<std::chrono::nanoseconds> lastRoundTrip_;
  std::size_t breaks_ = 0;
  // A byte other than a break has been read off the signal pipe since the wait began.
  bool woken_ = false;
  std::function<void(const KeyEvent&)> sink_;
  std::function<void()> hangup_;
  std::function<Geometry()> screenSize_;
};

}  // namespace pc::host
