/*
 * Turns the three records that close a zip archive into bytes and back: the end record, its zip64
 * counterpart and the locator that points to the latter. Each parse reads the fields in the order
 * its append writes them, so the two must change together. Field values are passed on unjudged.
 */
#include "pkzip/EndFormat.h"

#include "pkzip/LittleEndian.h"

namespace pkzip::zipformat {

Parsed<EndRecord> EndRecord::parse(std::span<const unsigned char> bytes) {
  LittleEndianReader in(bytes);
  // Tested before the length, so bytes of another kind are reported as wrongSignature.
  if (in.u32() != endSignature) return {{}, ParseError::wrongSignature};
  Parsed<EndRecord> parsed;
  EndRecord& r = parsed.record;
  r.disk = in.u16();
  r.directoryDisk = in.u16();
  r.entriesHere = in.u16();
  r.entries = in.u16();
  r.directorySize = in.u32();
  r.directoryOffset = in.u32();
  r.comment = in.bytes(in.u16());
  // One check covers all the reads above; on failure an empty record goes back, not a half-filled
  // one.
  if (!in.ok()) return {{}, ParseError::tooShort};
  return parsed;
}

// Writes 22 bytes plus the comment, whose length is taken from the comment itself.
void EndRecord::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter(out)
      .u32(endSignature)
      .u16(disk)
      .u16(directoryDisk)
      .u16(entriesHere)
      .u16(entries)
      .u32(directorySize)
      .u32(directoryOffset)
      .u16(comment.size())
      .bytes(comment);
}

Parsed<Zip64EndRecord> Zip64EndRecord::parse(std::span<const unsigned char> bytes) {
  LittleEndianReader in(bytes);
  if (in.u32() != zip64EndSignature) return {{}, ParseError::wrongSignature};
  Parsed<Zip64EndRecord> parsed;
  Zip64EndRecord& r = parsed.record;
  // Not compared with the bytes given; whatever follows the fixed 56 bytes is left unread.
  r.recordSize = in.u64();
  r.madeBy = in.u16();
  r.versionNeeded = in.u16();
  r.disk = in.u32();
  r.directoryDisk = in.u32();
  r.entriesHere = in.u64();
  r.entries = in.u64();
  r.directorySize = in.u64();
  r.directoryOffset = in.u64();
  if (!in.ok()) return {{}, ParseError::tooShort};
  return parsed;
}

// recordSize is written as the caller set it, not worked out here.
void Zip64EndRecord::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter(out)
      .u32(zip64EndSignature)
      .u64(recordSize)
      .u16(madeBy)
      .u16(versionNeeded)
      .u32(disk)
      .u32(directoryDisk)
      .u64(entriesHere)
      .u64(entries)
      .u64(directorySize)
      .u64(directoryOffset);
}

Parsed<Zip64Locator> Zip64Locator::parse(std::span<const unsigned char> bytes) {
  LittleEndianReader in(bytes);
  if (in.u32() != zip64LocatorSignature) return {{}, ParseError::wrongSignature};
  Parsed<Zip64Locator> parsed;
  Zip64Locator& r = parsed.record;
  r.disk = in.u32();
  r.endOffset = in.u64();
  r.disks = in.u32();
  if (!in.ok()) return {{}, ParseError::tooShort};
  return parsed;
}

// Always 20 bytes: 4 + 4 + 8 + 4.
void Zip64Locator::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter(out).u32(zip64LocatorSignature).u32(disk).u64(endOffset).u32(disks);
}

}  // namespace pkzip::zipformat
