#pragma once
// write(2) to the end, without SIGPIPE.

#include <cstddef>

namespace pc::host {

// Writes all size bytes to fd, retrying after interruptions and short writes.
// A closed pipe gives EPIPE rather than raising SIGPIPE: the signal is held off
// around the writes, unless holdSigpipe is false (for an fd that cannot raise it,
// see mayRaiseSigpipe). Returns 0 or the
// errno.
int writeAll(int fd, const void* data, std::size_t size, bool holdSigpipe = true);

// Whether a write to fd can raise SIGPIPE: only pipes and sockets do (unknown: true).
bool mayRaiseSigpipe(int fd);

}  // namespace pc::host
