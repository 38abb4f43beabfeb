#pragma once
// A printer that collects what is printed, with faults on demand.

#include <optional>

#include "pc/Dos.h"
#include "pc/Printer.h"

namespace pc::sim {

class SimDos;

class SimPrinter : public Printer {
 public:
  explicit SimPrinter(SimDos& dos) : dos_(dos) {}
  bool write(std::uint8_t byte) override;

  Bytes printed;
  bool refuse = false;                    // the system refuses the write
  std::optional<std::size_t> refuseFrom;  // refuses once this many bytes are printed
  std::optional<CriticalError> critical;  // raised on the next write

 private:
  SimDos& dos_;
};

}  // namespace pc::sim
