#include "pc/Machine.h"

namespace pc {
namespace {

// Thrown by leaveProgram and caught only by runProgram.
struct ProgramExit {
  std::uint8_t code;
};

}  // namespace

int runProgram(Machine& machine, const Program& program) {
  try {
    return program(machine);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

void leaveProgram(std::uint8_t exitCode) {
  throw ProgramExit{exitCode};
}

}  // namespace pc
