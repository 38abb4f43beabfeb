#pragma once
// The whole machine a program runs on.

#include <cstdint>
#include <functional>

#include "pc/Clock.h"
#include "pc/Display.h"
#include "pc/Dos.h"
#include "pc/Keyboard.h"
#include "pc/Printer.h"

namespace pc {

struct Machine {
  Display& display;
  Keyboard& keyboard;
  Dos& dos;
  Clock& clock;
  Printer& printer;
};

using Program = std::function<int(Machine&)>;

// Runs program on machine and returns its exit code, whether it returned or ended
// through Dos::terminate.
int runProgram(Machine& machine, const Program& program);

// For Dos::terminate implementations: leaves the program with its exit code.
[[noreturn]] void leaveProgram(std::uint8_t exitCode);

}  // namespace pc
