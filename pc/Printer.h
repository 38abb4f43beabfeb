#pragma once
// The standard printer device.

#include <cstdint>

namespace pc {

class Printer {
 public:
  virtual ~Printer() = default;
  // Writes one byte. A device fault goes to the critical-error handler first; the
  // result is false when the system refuses the write.
  virtual bool write(std::uint8_t byte) = 0;
};

}  // namespace pc
