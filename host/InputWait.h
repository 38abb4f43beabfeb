#pragma once
// The one order in which the host machine meets its input: the display's output goes
// out first, then whatever input has arrived is delivered, and only when that
// delivered nothing does it sleep (and deliver what woke it). A key typed in answer
// to output, however soon, therefore ends the wait that output was flushed for.
// After the process was stopped and continued it first takes the terminal back and
// redraws the screen; after the terminal was resized it redraws it once the terminal
// holds the whole screen again (a terminal may reflow or clear what it showed).

#include <chrono>
#include <optional>

#include "host/InputPump.h"
#include "host/TerminalDisplay.h"
#include "host/TerminalModes.h"

namespace pc::host {

// After the process was stopped and continued (raw mode taken again, when modes is
// not null) or the terminal resized to hold the whole screen: paints the screen again
// from the display's shadow. True when it did. terminal: the terminal whose size is
// checked (-1: none, a resize is not painted).
bool repaintIfDisturbed(TerminalDisplay& display, TerminalModes* modes, int terminal);

class InputWait {
 public:
  // modes: none where there is no terminal to take back (tests over pipes).
  // terminal: the terminal whose size a resize is checked against (-1: none, a
  // resize is not redrawn). Pre: all three outlive the InputWait.
  InputWait(TerminalDisplay& display, InputPump& pump, TerminalModes* modes = nullptr,
            int terminal = -1)
      : display_(display), pump_(pump), modes_(modes), terminal_(terminal) {}

  // Flushes the display and delivers what has arrived; never sleeps. True when
  // anything was delivered.
  bool deliver();
  // Delivers what has arrived and leaves the display's output for later: before the
  // type-ahead is dropped, so that no key typed in answer to that output is among
  // what is dropped. True when anything was delivered.
  bool deliverBeforeOutput();
  // Flushes the display, delivers, and only when nothing was delivered sleeps until
  // something arrives or the deadline passes (see InputPump::waitUntil). True when
  // anything was delivered.
  bool until(std::optional<std::chrono::nanoseconds> deadline);
  // As until, with no deadline, and also woken when fd is readable.
  bool untilReadable(int fd);

 private:
  void resumeIfContinued();

  TerminalDisplay& display_;
  InputPump& pump_;
  TerminalModes* modes_;
  int terminal_;
};

}  // namespace pc::host
