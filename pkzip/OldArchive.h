#pragma once
// An existing archive, read to be updated: its end records and its central
// directory, every record checked against the bytes that hold it, and where each
// entry's local record (header, data, data descriptor) lies, so that an entry can
// be copied byte for byte. An archive whose records do not add up is refused.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/Fd.h"

namespace pkzip {

// One entry as an update needs it: kept small, as an archive may hold millions.
struct OldEntry {
  std::uint64_t record = 0;      // where its central record starts in the directory
  std::uint32_t recordSize = 0;  // the record with its name, extra field and comment
  std::uint32_t modified = 0;    // DOS date and time, the date in the high half
  std::uint64_t localOffset = 0;
  std::uint64_t span = 0;  // the local record: header, data and data descriptor
};

class OldArchive {
 public:
  // Reads the archive at path; ok() tells whether it could be.
  explicit OldArchive(const std::string& path);
  OldArchive(const OldArchive&) = delete;
  OldArchive& operator=(const OldArchive&) = delete;

  bool ok() const { return problem_.empty(); }
  // Why it cannot be read, to follow "cannot read the archive that is there": ": "
  // and what is damaged, or the system's error in parentheses.
  const std::string& problem() const { return problem_; }

  int fd() const { return fd_.get(); }
  const std::vector<OldEntry>& entries() const { return entries_; }
  std::string_view name(const OldEntry& entry) const;
  std::span<const unsigned char> record(const OldEntry& entry) const;
  // The bytes before the first entry (a self-extractor's code, say): kept as they are.
  std::uint64_t preamble() const { return preamble_; }
  const std::vector<unsigned char>& comment() const { return comment_; }
  // The memory its directory and entries take.
  std::uint64_t heldBytes() const {
    return directory_.capacity() + entries_.capacity() * sizeof(OldEntry);
  }

 private:
  struct End;
  struct Sizes;  // an entry's sizes and CRC, needed only while its records are checked
  std::string readEnd(End& end);
  std::string readZip64End(End& end);
  std::string readDirectory(const End& end, std::vector<Sizes>& sizes);
  std::string placeLocalRecords(std::uint64_t directoryOffset, const std::vector<Sizes>& sizes);
  std::string measureLocalRecord(OldEntry& entry, const Sizes& sizes, std::uint64_t limit);
  // Reads n bytes at offset: an error text, empty when read.
  std::string readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const;
  std::string damage(const OldEntry& entry, const std::string& what) const;

  hostio::Fd fd_;
  std::uint64_t size_ = 0;
  std::string problem_;
  std::vector<unsigned char> directory_;
  std::vector<OldEntry> entries_;
  std::uint64_t preamble_ = 0;
  std::vector<unsigned char> comment_;
};

}  // namespace pkzip
