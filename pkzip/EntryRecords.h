#pragma once
// The records of a ZIP archive as this archiver writes them: a packed file's local
// header and central record, a kept entry's central record moved to its new place,
// and the end records (with the ZIP64 ones where a count, size or offset needs them).

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pkzip {

struct NewEntry {
  std::string_view name;
  bool deflated = false;
  bool zip64Local = false;  // the local header holds both sizes in a ZIP64 block
  mode_t mode = 0;
  std::time_t modified = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t offset = 0;  // of its local header
};

// A time as DOS keeps it in an entry (local time, two-second steps, 1980 to
// 2107): the time in the low half, the date in the high half.
std::uint32_t dosTime(std::time_t when);

// What an entry's central record says of it, its ZIP64 values read.
struct CentralValues {
  std::uint16_t madeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t modified = 0;  // DOS time and date, as dosTime gives them
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t attributes = 0;  // external: a Unix mode in the high half
  std::string_view name;         // in the record
};
// Nothing when the record does not hold them all. Pre: record outlives the result.
std::optional<CentralValues> centralValues(std::span<const unsigned char> record);

// The local header; with zip64Local its sizes are in its ZIP64 block. Its length
// depends only on the name and zip64Local, so that one written before the data was
// known can be overwritten with the final one.
std::vector<unsigned char> localHeader(const NewEntry& entry);

void appendCentralRecord(std::vector<unsigned char>& out, const NewEntry& entry);

// An old entry's central record as it was, but for its local header's new offset
// (and the ZIP64 block that offset may need): false when its extra field has no
// room for that block. Pre: record is a central record checked by OldArchive.
bool appendMovedRecord(std::vector<unsigned char>& out, std::span<const unsigned char> record,
                       std::uint64_t offset);

// The end records of entries records in directorySize bytes at directoryOffset.
std::vector<unsigned char> endRecords(std::uint64_t entries, std::uint64_t directoryOffset,
                                      std::uint64_t directorySize,
                                      const std::vector<unsigned char>& comment);

}  // namespace pkzip
