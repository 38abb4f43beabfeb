#pragma once
// The viewer's critical-error handler: it never asks; it makes the failing system
// call fail and notes the code, so that the failure is reported as error number 150
// plus the low five bits of that code (152 drive not ready, 162 general failure).

#include <cstdint>
#include <optional>

#include "pc/Dos.h"

namespace adview {

class CriticalErrorNote : public pc::CriticalErrorHandler {
 public:
  pc::CriticalAction onCriticalError(const pc::CriticalError& error) override {
    code_ = static_cast<std::uint8_t>(error.code & 0x1F);
    return pc::CriticalAction::Fail;
  }
  // Before each file operation: a code noted earlier belongs to no later failure.
  void forget() { code_.reset(); }
  // The error number of a failed operation whose system result was dosError.
  std::uint16_t errorNumber(std::uint16_t dosError) const {
    return code_ ? static_cast<std::uint16_t>(150 + *code_) : dosError;
  }

 private:
  std::optional<std::uint8_t> code_;
};

}  // namespace adview
