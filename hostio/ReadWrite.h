#pragma once
// Reads and writes that carry on where a signal cut them short (EINTR).

#include <cstddef>

namespace hostio {

// Writes all size bytes. Result: 0, or the errno of the write that failed.
int writeAll(int fd, const void* data, std::size_t size);

// Reads until size bytes are in or the end of the file. Result: the bytes read;
// error gets 0, or the errno of the read that failed (the bytes before it count).
std::size_t readUpTo(int fd, void* buffer, std::size_t size, int& error);

}  // namespace hostio
