// The wizard's line input on the simulated PC, 80x24 or 80x50, from any row: any
// key sequence gives answers of at most 255 characters, keeps the position on the
// screen and ends only by Enter, a break (the program's end) or the keys running out.
// Input: the screen's rows, the starting row, then two bytes a key.

#include <vector>

#include "backup/StartedConsole.h"
#include "fuzz/FuzzCheck.h"
#include "pc/Keys.h"
#include "pc/sim/SimMachine.h"

namespace {

using pc::keys::Named;

pc::KeyEvent keyOf(std::uint8_t kind, std::uint8_t value) {
  switch (kind % 8) {
    case 0:
    case 1:
    case 2:
      return pc::keys::character(value);
    case 3:
      return pc::keys::text("\r").front();
    case 4:
    case 5:
      return pc::keys::named(static_cast<Named>(value % (static_cast<int>(Named::Break) + 1)),
                             static_cast<std::uint8_t>((kind >> 3) & 7));
    case 6: {  // any key word the BIOS could buffer
      pc::KeyEvent raw;
      raw.scan = static_cast<std::uint8_t>(value & 0x7F);
      raw.word = static_cast<std::uint16_t>((value << 8) | (kind >> 3));
      return raw;
    }
    default:
      return pc::keys::releaseOf(pc::keys::character(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  kvfuzz::Input input(data, size);
  const int rows = (input.byte() & 1) != 0 ? 50 : 24;
  const int startRow = 1 + input.byte() % rows;
  pc::sim::SimMachine m(80, rows);
  while (!input.empty()) {
    const std::uint8_t kind = input.byte();
    m.keyboard.queue(keyOf(kind, input.byte()));
  }
  try {
    m.run([&](pc::Machine& machine) {
      backup::StartedConsole started(machine);
      started.console.installKeyHook();
      started.console.clearScreen();
      started.console.locate(startRow, 1);
      for (;;) {
        const pc::Bytes value = started.console.askLine("Go ahead [Y/n]");
        kvfuzz::check(value.size() <= 255, "an answer holds at most 255 characters");
        const pc::Position at = started.console.position();
        kvfuzz::check(at.row >= 1 && at.row <= rows && at.column >= 1 && at.column <= 81,
                      "the position stays on the screen");
      }
      return 0;
    });
  } catch (const pc::sim::Blocked&) {
    // The keys ran out while the editor waited for one: the normal end here.
  }
  return 0;
}
