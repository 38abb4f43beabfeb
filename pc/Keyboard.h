#pragma once
// The PC keyboard: key events through a chain of handlers (the keyboard interrupt)
// into the BIOS type-ahead buffer.

#include <cstdint>
#include <optional>

namespace pc {

namespace modifier {
constexpr std::uint8_t shift = 1;
constexpr std::uint8_t ctrl = 2;
constexpr std::uint8_t alt = 4;
}  // namespace modifier

// One key event as the keyboard interrupt sees it.
struct KeyEvent {
  std::uint8_t scan = 0;  // scan code set 1, make code (bit 7 clear)
  bool extended = false;  // the code came after an E0 prefix
  bool release = false;   // break code rather than make code
  std::uint8_t modifiers = 0;
  // The BIOS key word (scan << 8 | character) that the system would buffer;
  // none for keys that buffer nothing (a lone Shift, a release, ...).
  std::optional<std::uint16_t> word;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The key word that Ctrl-Break leaves in the type-ahead buffer.
constexpr std::uint16_t breakWord = 0x0000;

// A keyboard interrupt handler. Runs whenever a key event arrives, possibly in the
// middle of the program's own work: it must not write to the screen or wait.
class KeyHandler {
 public:
  virtual ~KeyHandler() = default;
  virtual void onKey(const KeyEvent& event) = 0;
};

// The Ctrl-Break interrupt, called by the system's key handler for Ctrl-Break.
class BreakHandler {
 public:
  virtual ~BreakHandler() = default;
  virtual void onBreak() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Installs h as the keyboard interrupt handler and returns the one it replaces,
  // as one indivisible exchange.
  virtual KeyHandler* exchangeHandler(KeyHandler* handler) = 0;
  // The system's own handler: puts key words into the type-ahead buffer; for
  // Ctrl-Break it empties the buffer, calls the break handler and buffers breakWord.
  virtual KeyHandler& systemHandler() = 0;
  // Installs the Ctrl-Break interrupt handler (nullptr: the system's, which does
  // nothing) and returns the previous one.
  virtual BreakHandler* exchangeBreakHandler(BreakHandler* handler) = 0;

  // Type-ahead buffer.
  virtual bool keyWaiting() = 0;
  virtual std::uint16_t readKey() = 0;  // waits for a key
  virtual void flush() = 0;

  // Runs the keyboard interrupt now for the key events that have arrived, as the PC
  // would have at once: a program's polling point sees every key typed before it.
  // Every other call of this interface does the same before its own work, and
  // exchangeHandler hands what arrived to the handler it replaces.
  virtual void deliverArrived() = 0;
};

}  // namespace pc
