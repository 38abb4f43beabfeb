#pragma once
// Reads and writes that carry on where a signal cut them short (EINTR) or a transfer
// came back short, and the flush of a directory's entries.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace hostio {

// The system calls the loops below are made of: the system's own unless a test gives
// its own, to cut a transfer short or fail it (with EINTR, say) at an exact call.
struct Transfers {
  ssize_t (*read)(int fd, void* buffer, std::size_t size) = ::read;
  ssize_t (*write)(int fd, const void* data, std::size_t size) = ::write;
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset) = ::pread;
  ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t offset) = ::pwrite;
};

// Writes all size bytes. Result: 0, or the errno of the write that failed.
int writeAll(int fd, const void* data, std::size_t size, const Transfers& calls = {});

// Reads until size bytes are in or the end of the file. Result: the bytes read;
// error gets 0, or the errno of the read that failed (the bytes before it count).
std::size_t readUpTo(int fd, void* buffer, std::size_t size, int& error,
                     const Transfers& calls = {});

// Reads from offset on until size bytes are in or the end of the file, leaving the
// file position alone. Result and error as readUpTo.
std::size_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset, int& error,
                   const Transfers& calls = {});

// Writes all size bytes at offset, leaving the file position alone. Result: 0, or the
// errno of the write that failed.
int writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset,
            const Transfers& calls = {});

// Flushes a directory's entries (a rename, a creation or a deletion in it). Result: 0,
// or the errno of the open or the flush; a file system that cannot flush a directory
// (EINVAL) counts as done.
int syncDirectory(const char* path);

}  // namespace hostio
