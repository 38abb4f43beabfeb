/*
 * Maps command names to handlers in a static table, so spans and ParsedLine's row pointers stay
 * valid.
 */
#include <array>

#include "command/Commands.h"

namespace command {

namespace {

constexpr std::array rows{
    InternalCommand{"CD CHDIR", changeDirectory},
    InternalCommand{"DEL ERASE", deleteFiles},
    InternalCommand{"MOVE", moveFiles},
};

}  // namespace

std::span<const InternalCommand> internalCommands() {
  return rows;
}

}  // namespace command
