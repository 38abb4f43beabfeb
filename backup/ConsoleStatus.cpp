/*
 * Queries handles 1 and 0 and returns a plain snapshot, so a later redirection of either goes
 * unnoticed.
 */
#include "backup/ConsoleStatus.h"

namespace backup {

ConsoleStatus ConsoleStatus::of(pc::Dos& dos) {
  ConsoleStatus status;
  pc::DeviceInfo output = dos.deviceInfo(1);
  status.outputIsConsole = output.isDevice && output.consoleOutput;
  pc::DeviceInfo input = dos.deviceInfo(0);
  status.inputIsConsole = input.isDevice && input.consoleInput;
  return status;
}

}  // namespace backup
