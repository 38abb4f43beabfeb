#pragma once
// The emulator's replies as a terminal of another kind would send them: its cursor
// position reports ("\x1b[ROW;COLR") held back, delayed, replaced or followed by
// another reply as CursorReportAnswers says; every other reply passes unchanged.

#include <string>
#include <string_view>
#include <utility>

#include "harness/SessionOptions.h"

namespace e2e {

class CursorReportShaper {
 public:
  explicit CursorReportShaper(CursorReportAnswers answers) : answers_(std::move(answers)) {}

  struct Shaped {
    std::string now;    // to send at once
    std::string later;  // to send firstDelay from now
  };
  // Pre: replies holds whole sequences (the emulator writes each reply in one piece).
  Shaped shape(std::string_view replies);

  // How many cursor reports the emulator has given so far.
  int reportsSeen() const { return reportsSeen_; }

 private:
  // The answer to send for the emulator's report, and where it goes.
  void answer(std::string_view report, Shaped& out);

  CursorReportAnswers answers_;
  int reportsSeen_ = 0;
};

}  // namespace e2e
