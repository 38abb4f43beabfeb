#pragma once
// The ZIP format's record signatures, sizes and limits, and what parsing a record
// from bytes gives: the record, or why the bytes do not hold one. The records
// themselves: pkzip/EntryFormat.h (local header, data descriptor, central record),
// pkzip/EndFormat.h (end record, ZIP64 end record and locator), pkzip/ExtraField.h
// (extra blocks, the ZIP64 block).

#include <cstddef>
#include <cstdint>

namespace pkzip::zipformat {

inline constexpr std::uint32_t localSignature = 0x04034b50;
inline constexpr std::uint32_t centralSignature = 0x02014b50;
inline constexpr std::uint32_t endSignature = 0x06054b50;
inline constexpr std::uint32_t zip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t descriptorSignature = 0x08074b50;

inline constexpr std::size_t localSize = 30;     // before the name
inline constexpr std::size_t centralSize = 46;   // before the name
inline constexpr std::size_t endSize = 22;       // before the comment
inline constexpr std::size_t zip64EndSize = 56;  // without extensible data
inline constexpr std::size_t zip64LocatorSize = 20;

inline constexpr std::uint16_t zip64Extra = 0x0001;
inline constexpr std::uint16_t dataDescriptorFlag = 1u << 3;
inline constexpr std::uint16_t utf8NameFlag = 1u << 11;
inline constexpr std::uint16_t zip64Version = 45;  // the version needed for ZIP64 records

// A field at its largest says that the ZIP64 records hold the value.
inline constexpr std::uint32_t max32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t max16 = 0xFFFFu;

inline std::uint32_t fit32(std::uint64_t value) {
  return value >= max32 ? max32 : static_cast<std::uint32_t>(value);
}

// Why bytes hold no record: they do not begin with its signature (also when they
// are too few to hold it), or they end before the record does.
enum class ParseError { none, wrongSignature, tooShort };

template <typename Record>
struct Parsed {
  Record record{};
  ParseError error = ParseError::none;
  bool ok() const { return error == ParseError::none; }
};

}  // namespace pkzip::zipformat
