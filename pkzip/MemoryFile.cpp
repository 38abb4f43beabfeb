/*
 * Lets minizip treat a byte vector as a file. Opening creates a handle with its own position,
 * which reading, writing and seeking move; closing frees the handle but leaves the vector and its
 * bytes to the caller. Handles opened through the same function table share one vector.
 */
#include "pkzip/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace pkzip {

namespace {

struct MemoryFile {
  std::vector<unsigned char>* bytes;
  ZPOS64_T position = 0;
};

voidpf ZCALLBACK openFile(voidpf opaque, const void* /*name*/, int mode) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(opaque);
  // Only the create mode empties the vector; other modes open the bytes already there, starting at
  // position 0.
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) bytes->clear();
  return new MemoryFile{bytes};
}

uLong ZCALLBACK readFile(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  auto& file = *static_cast<MemoryFile*>(stream);
  // A seek may have gone past the end; the test keeps the unsigned subtraction from wrapping. With
  // 10 bytes and position 8, a read of 5 yields 2.
  const std::size_t available =
      file.position < file.bytes->size() ? file.bytes->size() - file.position : 0;
  const std::size_t n = std::min<std::size_t>(size, available);
  if (n > 0) std::memcpy(buffer, file.bytes->data() + file.position, n);
  file.position += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK writeFile(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size) {
  auto& file = *static_cast<MemoryFile*>(stream);
  // Grows only as far as the write reaches, so going back to change a header keeps what follows. A
  // gap left by a seek past the end is filled with zeros.
  if (file.position + size > file.bytes->size()) file.bytes->resize(file.position + size);
  if (size > 0) std::memcpy(file.bytes->data() + file.position, buffer, size);
  file.position += size;
  return size;
}

ZPOS64_T ZCALLBACK tellFile(voidpf /*opaque*/, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}

// Only the position changes, with no check against the size; the vector grows at the next write.
long ZCALLBACK seekFile(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  auto& file = *static_cast<MemoryFile*>(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      file.position = offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      file.position += offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_END:
      file.position = file.bytes->size() + offset;
      return 0;
    default:
      return -1;
  }
}

int ZCALLBACK closeFile(voidpf /*opaque*/, voidpf stream) {
  delete static_cast<MemoryFile*>(stream);
  return 0;
}

int ZCALLBACK fileError(voidpf /*opaque*/, voidpf /*stream*/) {
  return 0;
}

}  // namespace

zlib_filefunc64_def memoryFileFunctions(std::vector<unsigned char>& bytes) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openFile;
  functions.zread_file = readFile;
  functions.zwrite_file = writeFile;
  functions.ztell64_file = tellFile;
  functions.zseek64_file = seekFile;
  functions.zclose_file = closeFile;
  functions.zerror_file = fileError;
  // Reaches openFile as its opaque argument; the other functions find the vector through their
  // handle.
  functions.opaque = &bytes;
  return functions;
}

}  // namespace pkzip
