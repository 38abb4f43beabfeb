#pragma once
// The threads a run's work may spread over: one for each core this process may run
// on (its affinity, as a container or taskset leaves it).

namespace pkzip {

// At least 1.
unsigned workerThreads();

}  // namespace pkzip
