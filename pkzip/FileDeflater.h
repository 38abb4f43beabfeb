#pragma once
// Reads one file whole and deflates it in memory, keeping it stored when deflating
// does not make it smaller. One deflater a thread: its compressor and buffers are
// made once and reused for every file.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pkzip/ByteBuffer.h"
#include "pkzip/Failure.h"

struct libdeflate_compressor;

namespace pkzip {

// One entry's data as the archive holds it.
struct PackedData {
  bool readable = false;
  std::string problem;  // why the file could not be read, when not readable
  bool stored = false;  // else deflated
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // of the file's data
  mode_t mode = 0;
  std::time_t modified = 0;
  ByteBuffer bytes;  // stored or deflated
};

class FileDeflater {
 public:
  // level: libdeflate's 1 to 12.
  explicit FileDeflater(int level);
  ~FileDeflater();
  FileDeflater(const FileDeflater&) = delete;
  FileDeflater& operator=(const FileDeflater&) = delete;

  // The file at path (a link is followed), read to its end.
  PackedData pack(const std::string& path);

  // Its compressor, which a PieceDeflater of the same thread may share.
  libdeflate_compressor& compressor() { return *compressor_; }

 private:
  // A buffer that grows, never initialised: reused from file to file.
  struct Buffer {
    std::unique_ptr<unsigned char[]> data;
    std::size_t capacity = 0;
    void reserve(std::size_t size);
    void releaseAbove(std::size_t size);
  };
  Outcome readAll(int fd, std::size_t expected, std::size_t& got);

  libdeflate_compressor* compressor_;
  Buffer input_;
  Buffer output_;
};

}  // namespace pkzip
