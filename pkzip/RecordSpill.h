#pragma once
// A list of records (byte strings) written once, then read back in order by any
// number of readers: each record its length and its bytes in a ByteSpill, so that
// a list of any length takes bounded memory.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/ByteSpill.h"

namespace pkzip {

class RecordSpill {
 public:
  // directory: where the file may be made (the archive's own); heldInMemory: the
  // bytes kept before the list goes to the file.
  RecordSpill(std::string directory, std::size_t heldInMemory);
  RecordSpill(RecordSpill&&) = default;
  RecordSpill& operator=(RecordSpill&&) = default;

  void append(std::string_view record);
  const std::string& directory() const { return bytes_.directory(); }
  std::uint64_t count() const { return count_; }
  // Where the next record goes: a place to read from, or to read up to.
  std::uint64_t position() const { return bytes_.size(); }
  // The errno of a failed write (the records from then on are lost), else 0.
  int error() const { return bytes_.error(); }

  // Reads the records between two positions. Readers may read at once, from
  // several threads; none while records are appended.
  class Reader {
   public:
    Reader(const RecordSpill& spill, std::uint64_t from, std::uint64_t to, std::size_t buffer);
    // The next record, false at the end or on a failed read (error() tells).
    bool next(std::string& record);
    int error() const { return error_; }

   private:
    bool take(char* out, std::size_t n);

    const ByteSpill* bytes_;
    std::uint64_t at_;
    std::uint64_t end_;
    std::vector<char> buffer_;
    std::size_t bufferAt_ = 0;
    std::size_t bufferEnd_ = 0;
    int error_ = 0;
  };
  Reader read(std::uint64_t from = 0, std::uint64_t to = std::numeric_limits<std::uint64_t>::max(),
              std::size_t buffer = 64u << 10) const {
    return Reader(*this, from, to, buffer);
  }

 private:
  ByteSpill bytes_;
  std::uint64_t count_ = 0;
};

}  // namespace pkzip
