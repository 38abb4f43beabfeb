/*
 * Scans forward for an exact match; passing a found index plus one finds the next.
 */
#include "pc/sim/EventLog.h"

namespace pc::sim {

int EventLog::find(const std::string& e, int from) const {
  for (int i = from; i < static_cast<int>(entries_.size()); ++i) {
    if (entries_[static_cast<std::size_t>(i)] == e) return i;
  }
  return -1;
}

}  // namespace pc::sim
