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

HostPrinter::~HostPrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostPrinter::open() {
  if (!pathKnown_) {
    const char* name = std::getenv("KVDOS_PRN");
    path_ = name != nullptr ? name : "";
    pathKnown_ = true;
  }
  if (path_.empty()) return false;
  // Non-blocking while opening: a FIFO nobody reads is a printer that is not ready.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               0644);
  if (fd_ < 0) return false;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool HostPrinter::write(std::uint8_t byte) {
  for (;;) {
    std::uint8_t code = notReady;
    if (fd_ >= 0 || open()) {
      if (writeAll(fd_, &byte, 1) == 0) return true;
      code = writeFault;
    }
    CriticalError e{code, false, characterDevice, 0};
    if (dos_.raiseCritical(e) != CriticalAction::Retry) return false;
    // A retry opens the printer anew.
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
}

}  // namespace pc::host
