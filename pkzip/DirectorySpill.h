#pragma once
// The new archive's central directory while its entries are written: held in
// memory up to a megabyte, and beyond that written to a file of no name
// beside the archive, so that an archive of any number of entries is made in
// bounded memory.

#include <cstdint>
#include <string>
#include <vector>

#include "hostio/Fd.h"
#include "pkzip/ArchiveWriter.h"

namespace pkzip {

class DirectorySpill {
 public:
  // directory: where a file to spill to may be made (the archive's own).
  explicit DirectorySpill(std::string directory);
  DirectorySpill(const DirectorySpill&) = delete;
  DirectorySpill& operator=(const DirectorySpill&) = delete;

  // Records are appended here, then settle() called.
  std::vector<unsigned char>& pending() { return pending_; }
  void settle();
  std::uint64_t size() const { return spilled_ + pending_.size(); }
  // Appends the whole directory to the archive.
  void writeTo(ArchiveWriter& archive);
  int error() const { return error_; }

 private:
  void spill();

  std::string directory_;
  std::vector<unsigned char> pending_;
  hostio::Fd fd_;
  std::uint64_t spilled_ = 0;
  int error_ = 0;
};

}  // namespace pkzip
