#pragma once
// The threads a run's work may spread over: one for each core this process may run
// on (its affinity, as a container or taskset leaves it), at least one.

#include <sched.h>

#include <algorithm>
#include <thread>

namespace pkzip {

inline unsigned workerThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace pkzip
