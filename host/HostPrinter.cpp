#include "host/HostPrinter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "host/SafeWrite.h"

namespace pc::host {
namespace {

constexpr std::uint8_t notReady = 0x02;
constexpr std::uint8_t writeFault = 0x0A;
constexpr std::uint16_t characterDevice = 0x8000;  // device attribute bit 15

}  // namespace

bool HostPrinter::open() {
  if (!pathKnown_) {
    const char* name = std::getenv("KVDOS_PRN");
    path_ = name != nullptr ? name : "";
    pathKnown_ = true;
  }
  if (path_.empty()) return false;
  // Non-blocking while opening: a FIFO nobody reads is a printer that is not ready.
  fd_ = hostio::Fd(::open(path_.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (!fd_.valid()) return false;
  ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool HostPrinter::write(std::uint8_t byte) {
  for (;;) {
    std::uint8_t code = notReady;
    if (fd_.valid() || open()) {
      if (writeAll(fd_.get(), &byte, 1) == 0) return true;
      code = writeFault;
    }
    CriticalError e{code, false, characterDevice, 0};
    if (dos_.raiseCritical(e) != CriticalAction::Retry) return false;
    // A retry opens the printer anew.
    fd_.close();
  }
}

}  // namespace pc::host
