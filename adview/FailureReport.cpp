/*
 * Formats an error number and its step's fixed location into a report line held inside the object.
 */
#include "adview/FailureReport.h"

#include <cstdio>

#include "contract/Expects.h"

namespace adview {

FailureReport::FailureReport(std::uint16_t errorNumber, FileStep step) {
  KV_EXPECTS(errorNumber <= 999);
  const Location at = locationOf(step);
  // Error 2 at Open gives 33 characters, which fits text_ with its terminator.
  const int n = std::snprintf(text_.data(), text_.size(), "Runtime error %03u at %04X:%04X.\r\n",
                              unsigned{errorNumber}, unsigned{at.segment}, unsigned{at.offset});
  length_ = n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace adview
