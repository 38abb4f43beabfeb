#pragma once
// The records of one ZIP entry: its local header, the data descriptor that may
// follow its data, and its central record; each parsed from bytes with every
// length checked, and appended to bytes. A record's name, extra field and comment
// are views of the bytes it was parsed from (or of what the writer keeps).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pkzip/ExtraField.h"
#include "pkzip/ZipFormat.h"

namespace pkzip::zipformat {

// The fields from the version needed to the size, in this order in the local
// header and the central record alike.
struct EntryFields {
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t modified = 0;  // DOS time, then date
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
};

struct LocalHeader : EntryFields {
  std::uint16_t nameSize = 0;   // as parsed; append writes name's size
  std::uint16_t extraSize = 0;  // as parsed; append writes extra's size
  std::string_view name;        // parsed only when the bytes hold it whole
  std::span<const unsigned char> extra;

  // Needs the fixed fields only (localSize bytes); name and extra are filled when
  // the bytes reach past them.
  static Parsed<LocalHeader> parse(std::span<const unsigned char> bytes);
  // The header with its name and extra field, as the sizes parsed say.
  std::size_t size() const { return localSize + nameSize + extraSize; }
  void append(std::vector<unsigned char>& out) const;
};

// After an entry's data when its flags say so: with or without its signature, its
// sizes of 4 bytes or, wide, of 8.
struct DataDescriptor {
  bool signed_ = false;
  bool wide = false;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;

  // Signed when the bytes begin with the signature; tooShort when they end before it.
  static Parsed<DataDescriptor> parse(std::span<const unsigned char> bytes, bool wide);
  std::size_t size() const { return (signed_ ? 4 : 0) + (wide ? 20 : 12); }
  void append(std::vector<unsigned char>& out) const;
};

// An entry's sizes, its local header's offset and its disk, each from the ZIP64
// block where the record's field is at its largest.
struct EntryValues {
  std::uint64_t uncompressed = 0;
  std::uint64_t compressed = 0;
  std::uint64_t offset = 0;
  std::uint32_t disk = 0;
};
enum class ValuesError { none, extraField, zip64 };

struct CentralRecord : EntryFields {
  std::uint16_t madeBy = 0;  // the host in the high byte; before the shared fields
  std::uint16_t disk = 0;    // where the entry starts
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;  // a Unix mode in the high half
  std::uint32_t localOffset = 0;
  std::string_view name;
  std::span<const unsigned char> extra;
  std::span<const unsigned char> comment;

  // Needs the whole record; the bytes may go on after it.
  static Parsed<CentralRecord> parse(std::span<const unsigned char> bytes);
  std::size_t size() const { return centralSize + name.size() + extra.size() + comment.size(); }
  void append(std::vector<unsigned char>& out) const;

  // Its values with those its ZIP64 block holds: extraField when its extra field does
  // not add up, zip64 when the block is missing or too short for them.
  ValuesError values(EntryValues& out) const;
};

// The record of an entry whose local header moves to offset, on the one disk: its
// ZIP64 block made again for its sizes and that offset, its other extra blocks kept,
// into extra, which the record then views; the version needed raised for the block.
// False when its extra field does not add up, or would outgrow its size field.
// Pre: extra is not what the record's extra field views.
bool moveEntry(CentralRecord& record, std::uint64_t offset, std::vector<unsigned char>& extra);

}  // namespace pkzip::zipformat
