#pragma once
// A scripted keyboard. Queued events are delivered through the installed handler
// chain when the program would otherwise wait on an empty type-ahead buffer;
// pressed events are delivered at once; timed events when the simulated clock
// reaches them; arrived events at the program's next keyboard call, as a host
// machine delivers them. A program that waits with nothing left to deliver fails at
// once.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pc/Keyboard.h"
#include "pc/TypeAhead.h"

namespace pc::sim {

class EventLog;

// Thrown when the program waits for a key that the test never scripted.
struct Blocked : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimKeyboard : public Keyboard {
 public:
  explicit SimKeyboard(EventLog& log);

  KeyHandler* exchangeHandler(KeyHandler* handler) override;
  KeyHandler& systemHandler() override { return system_; }
  BreakHandler* exchangeBreakHandler(BreakHandler* handler) override;
  bool keyWaiting() override;
  std::uint16_t readKey() override;
  void flush() override;
  void deliverArrived() override;

  // Script.
  void queue(const KeyEvent& event) { script_.push_back(event); }
  void queue(const std::vector<KeyEvent>& events);
  void type(std::string_view text);  // queues pc::keys::text(text)
  // Delivers through the installed handler now, as the keyboard interrupt would.
  void press(const KeyEvent& event);
  void pressAt(std::chrono::nanoseconds when, const KeyEvent& event);
  // The event has reached the machine, but its interrupt runs only at a keyboard call
  // of the program (deliverArrived, a key poll or read, a flush, a handler exchange):
  // the next one, or the one after callsBefore more.
  void arrive(const KeyEvent& event, int callsBefore = 0) {
    arrived_.push_back({event, callsBefore});
  }
  // Delivers the timed events due up to now (called by the simulated clock).
  void advanceTo(std::chrono::nanoseconds now);

  KeyHandler* installed() const { return installed_; }
  std::size_t buffered() const { return system_.size(); }
  std::size_t scriptLeft() const { return script_.size(); }
  const std::deque<std::uint16_t>& buffer() const { return system_.words(); }

 private:
  bool deliverNext();

  EventLog& log_;
  TypeAhead system_;
  KeyHandler* installed_ = &system_;
  std::deque<KeyEvent> script_;
  struct Arrived {
    KeyEvent event;
    int callsBefore;
  };
  std::deque<Arrived> arrived_;
  std::multimap<std::chrono::nanoseconds, KeyEvent> timed_;
  long idlePolls_ = 0;
};

}  // namespace pc::sim
