#pragma once
// The standard printer: the file or device named by KVDOS_PRN, opened for appending
// at the first byte. A printer that cannot be opened is "not ready", one that refuses
// a byte a write fault: both go to the critical-error handler as device errors.

#include <string>

#include "host/HostDos.h"
#include "hostio/Fd.h"
#include "pc/Printer.h"

namespace pc::host {

class HostPrinter : public Printer {
 public:
  // The printer's path is taken from KVDOS_PRN at the first write.
  explicit HostPrinter(HostDos& dos) : dos_(dos) {}
  // For tests: a fixed path (empty: no printer).
  HostPrinter(HostDos& dos, std::string path)
      : dos_(dos), path_(std::move(path)), pathKnown_(true) {}
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  // False when the critical-error handler answers anything but Retry.
  bool write(std::uint8_t byte) override;

 private:
  bool open();

  HostDos& dos_;
  std::string path_;
  bool pathKnown_ = false;
  hostio::Fd fd_;
};

}  // namespace pc::host
