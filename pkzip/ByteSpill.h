#pragma once
// Bytes written front to back that may outgrow memory: held in memory up to a
// limit and beyond it written out, a piece at a time, to a file of no name beside
// the archive. The new central directory is one; the work lists (RecordSpill) are
// built on it.

#include <cstdint>
#include <string>
#include <vector>

#include "hostio/Fd.h"
#include "pkzip/ArchiveWriter.h"

namespace pkzip {

class ByteSpill {
 public:
  // Bytes go to the file in pieces of at least this size, once memory is full.
  static constexpr std::size_t pieceSize = 256u << 10;

  // directory: where the file may be made (the archive's own); heldInMemory: the
  // bytes kept before they go to the file.
  ByteSpill(std::string directory, std::size_t heldInMemory);
  ByteSpill(ByteSpill&&) = default;
  ByteSpill& operator=(ByteSpill&&) = default;

  // Bytes are appended here, then settle() called.
  std::vector<unsigned char>& pending() { return pending_; }
  void settle();

  std::uint64_t size() const { return spilled_ + pending_.size(); }
  // The first spilled() bytes are in the file fd() (when it is valid), the rest in held().
  std::uint64_t spilled() const { return spilled_; }
  int fd() const { return fd_.get(); }
  const std::vector<unsigned char>& held() const { return pending_; }
  const std::string& directory() const { return directory_; }
  // The errno of a failed write (the bytes from then on are lost), else 0.
  int error() const { return error_; }

  // Appends all the bytes to the archive.
  void writeTo(ArchiveWriter& archive) const;

 private:
  std::string directory_;
  std::size_t heldInMemory_;
  std::vector<unsigned char> pending_;
  hostio::Fd fd_;
  std::uint64_t spilled_ = 0;
  int error_ = 0;
};

}  // namespace pkzip
