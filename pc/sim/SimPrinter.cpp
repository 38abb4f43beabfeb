/*
 * Collects bytes in printed unless a scripted fault stops them: a critical error, raised once and
 * fatal only when answered Fail, then the refusals.
 */
#include "pc/sim/SimPrinter.h"

#include "pc/sim/SimDos.h"

namespace pc::sim {

bool SimPrinter::write(std::uint8_t byte) {
  if (critical) {
    CriticalError e = *critical;
    critical.reset();
    if (dos_.raiseCritical(e) == CriticalAction::Fail) return false;
  }
  if (refuse || (refuseFrom && printed.size() >= *refuseFrom)) return false;
  printed.push_back(static_cast<char>(byte));
  return true;
}

}  // namespace pc::sim
