#pragma once
// How many threads the archiver's work may run on: the cores this process may
// run on, as its affinity allows.

namespace pkzip {

// At least 1.
unsigned workerThreads();

}  // namespace pkzip
