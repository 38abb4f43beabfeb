#pragma once
// An archive written in memory: minizip's file functions over a byte vector, so
// that its going back to each entry's header to put in the sizes costs no system
// call. The caller writes the bytes to the file in one go afterwards.

#include <minizip/ioapi.h>

#include <vector>

namespace pkzip {

// Pre: bytes outlives every use of the functions.
zlib_filefunc64_def memoryFileFunctions(std::vector<unsigned char>& bytes);

}  // namespace pkzip
