#pragma once
// The records after a ZIP archive's central directory: the ZIP64 end record and its
// locator where a count, size or offset needs them, then the end record with the
// archive's comment. Each parsed from bytes with its lengths checked, and appended.

#include <cstdint>
#include <span>
#include <vector>

#include "pkzip/ZipFormat.h"

namespace pkzip::zipformat {

struct EndRecord {
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint16_t entriesHere = 0;  // on this disk
  std::uint16_t entries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::span<const unsigned char> comment;

  // Needs the record with its comment; the bytes may go on after it.
  static Parsed<EndRecord> parse(std::span<const unsigned char> bytes);
  std::size_t size() const { return endSize + comment.size(); }
  void append(std::vector<unsigned char>& out) const;
};

struct Zip64EndRecord {
  std::uint64_t recordSize = zip64EndSize - 12;  // what follows this field
  std::uint16_t madeBy = 0;
  std::uint16_t versionNeeded = 0;
  std::uint32_t disk = 0;
  std::uint32_t directoryDisk = 0;
  std::uint64_t entriesHere = 0;
  std::uint64_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;

  // Reads its fixed fields (zip64EndSize bytes); its extensible data is not read.
  static Parsed<Zip64EndRecord> parse(std::span<const unsigned char> bytes);
  void append(std::vector<unsigned char>& out) const;
};

struct Zip64Locator {
  std::uint32_t disk = 0;  // of the ZIP64 end record
  std::uint64_t endOffset = 0;
  std::uint32_t disks = 1;

  static Parsed<Zip64Locator> parse(std::span<const unsigned char> bytes);
  void append(std::vector<unsigned char>& out) const;
};

}  // namespace pkzip::zipformat
