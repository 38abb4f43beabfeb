#pragma once
// write(2) to the end, without SIGPIPE.

#include <cstddef>

namespace pc::host {

// Writes all size bytes to fd, retrying after interruptions and short writes.
// A closed pipe gives EPIPE rather than raising SIGPIPE. Returns 0 or the errno.
int writeAll(int fd, const void* data, std::size_t size);

}  // namespace pc::host
