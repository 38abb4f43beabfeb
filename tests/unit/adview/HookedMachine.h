#pragma once
// A simulated PC whose display and DOS can call back into the test at the moments
// the plain simulation offers none: when the screen is filled (the clearing step)
// and inside the open call, as an interrupt arriving there would.

#include <functional>

#include "pc/Machine.h"
#include "pc/sim/EventLog.h"
#include "pc/sim/SimClock.h"
#include "pc/sim/SimDisplay.h"
#include "pc/sim/SimDos.h"
#include "pc/sim/SimKeyboard.h"
#include "pc/sim/SimPrinter.h"

namespace adview::test {

class HookedDisplay : public pc::sim::SimDisplay {
 public:
  using SimDisplay::SimDisplay;
  void fill(pc::Position topLeft, pc::Position bottomRight, std::uint8_t character,
            pc::Attribute attribute) override {
    SimDisplay::fill(topLeft, bottomRight, character, attribute);
    if (onFill) onFill();
  }
  std::function<void()> onFill;
};

class HookedDos : public pc::sim::SimDos {
 public:
  using SimDos::SimDos;
  pc::FileResult openFile(const pc::Bytes& name) override {
    if (onOpen) onOpen();
    return SimDos::openFile(name);
  }
  std::function<void()> onOpen;
};

struct HookedMachine {
  int run(pc::Program program) { return pc::runProgram(machine, program); }

  pc::sim::EventLog log;
  HookedDisplay display{log};
  pc::sim::SimKeyboard keyboard{log};
  HookedDos dos{log, display, keyboard};
  pc::sim::SimClock clock{keyboard};
  pc::sim::SimPrinter printer{dos};
  pc::Machine machine{display, keyboard, dos, clock, printer};
};

}  // namespace adview::test
