/*
 * Converts one ZIP entry's records between bytes and structs. Parsing reads fixed fields in stored
 * order and then asks the reader once whether the bytes sufficed; names, extra fields and comments
 * stay views, so the parsed bytes must outlive the record. A central record can go on to values,
 * which resolves its 32-bit fields to 64 bits, and to moveEntry, which uses values to rebuild the
 * extra field for a new offset before append writes the record.
 */
#include "pkzip/EntryFormat.h"

#include "pkzip/LittleEndian.h"

namespace pkzip::zipformat {

namespace {

// Takes 22 bytes, three fields of 2 and four of 4. Order and widths must match appendShared, or a
// record read and written again would change.
void readShared(LittleEndianReader& in, EntryFields& fields) {
  fields.versionNeeded = in.u16();
  fields.flags = in.u16();
  fields.method = in.u16();
  fields.modified = in.u32();
  fields.crc = in.u32();
  fields.compressed = in.u32();
  fields.uncompressed = in.u32();
}

void appendShared(LittleEndianWriter<std::vector<unsigned char>>& out, const EntryFields& fields) {
  out.u16(fields.versionNeeded)
      .u16(fields.flags)
      .u16(fields.method)
      .u32(fields.modified)
      .u32(fields.crc)
      .u32(fields.compressed)
      .u32(fields.uncompressed);
}

}  // namespace

Parsed<LocalHeader> LocalHeader::parse(std::span<const unsigned char> bytes) {
  LittleEndianReader in(bytes);
  if (in.u32() != localSignature) return {{}, ParseError::wrongSignature};
  Parsed<LocalHeader> parsed;
  LocalHeader& h = parsed.record;
  readShared(in, h);
  h.nameSize = in.u16();
  h.extraSize = in.u16();
  if (!in.ok()) return {{}, ParseError::tooShort};
  if (in.left() >= h.nameSize) h.name = in.text(h.nameSize);
  // The name must have been taken first, or its bytes could pass for the extra field: with
  // nameSize 8, extraSize 4 and 5 bytes left, the name is skipped and 5 >= 4 alone would let this
  // read.
  if (in.left() >= h.extraSize && h.name.size() == h.nameSize) h.extra = in.bytes(h.extraSize);
  return parsed;
}

void LocalHeader::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter fields(out);
  fields.u32(localSignature);
  appendShared(fields, *this);
  fields.u16(name.size()).u16(extra.size()).text(name).bytes(extra);
}

Parsed<DataDescriptor> DataDescriptor::parse(std::span<const unsigned char> bytes, bool wide) {
  LittleEndianReader in(bytes);
  Parsed<DataDescriptor> parsed;
  DataDescriptor& d = parsed.record;
  // A separate reader peeks at the first four bytes, so that in still stands at the start and an
  // unsigned descriptor's CRC is not consumed.
  d.signed_ = bytes.size() >= 4 && LittleEndianReader(bytes).u32() == descriptorSignature;
  d.wide = wide;
  if (d.signed_) in.u32();
  d.crc = in.u32();
  d.compressed = wide ? in.u64() : in.u32();
  d.uncompressed = wide ? in.u64() : in.u32();
  if (!in.ok()) return {{}, ParseError::tooShort};
  return parsed;
}

void DataDescriptor::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter fields(out);
  if (signed_) fields.u32(descriptorSignature);
  fields.u32(crc);
  if (wide) {
    fields.u64(compressed).u64(uncompressed);
  } else {
    fields.u32(compressed).u32(uncompressed);
  }
}

Parsed<CentralRecord> CentralRecord::parse(std::span<const unsigned char> bytes) {
  LittleEndianReader in(bytes);
  if (in.u32() != centralSignature) return {{}, ParseError::wrongSignature};
  Parsed<CentralRecord> parsed;
  CentralRecord& r = parsed.record;
  r.madeBy = in.u16();
  readShared(in, r);
  const std::uint16_t nameSize = in.u16();
  const std::uint16_t extraSize = in.u16();
  const std::uint16_t commentSize = in.u16();
  r.disk = in.u16();
  r.internalAttributes = in.u16();
  r.externalAttributes = in.u32();
  r.localOffset = in.u32();
  r.name = in.text(nameSize);
  r.extra = in.bytes(extraSize);
  r.comment = in.bytes(commentSize);
  // Covers the name, extra field and comment too: unlike a local header, a central record cut
  // short in them is refused.
  if (!in.ok()) return {{}, ParseError::tooShort};
  return parsed;
}

void CentralRecord::append(std::vector<unsigned char>& out) const {
  LittleEndianWriter fields(out);
  fields.u32(centralSignature).u16(madeBy);
  appendShared(fields, *this);
  // The lengths come from the views as they are now, so an extra field replaced by moveEntry is
  // written with its own length.
  fields.u16(name.size())
      .u16(extra.size())
      .u16(comment.size())
      .u16(disk)
      .u16(internalAttributes)
      .u32(externalAttributes)
      .u32(localOffset)
      .text(name)
      .bytes(extra)
      .bytes(comment);
}

ValuesError CentralRecord::values(EntryValues& out) const {
  const std::optional<std::vector<ExtraBlock>> blocks = extraBlocks(extra);
  if (!blocks) return ValuesError::extraField;
  // The flags say which values the block must supply. With compressed at max32 and uncompressed at
  // 1000, compressed comes from the block and 1000 stands. On an error out is left untouched.
  const Parsed<Zip64Extra> zip64 = Zip64Extra::parse(
      *blocks, {uncompressed == max32, compressed == max32, localOffset == max32, disk == max16});
  if (!zip64.ok()) return ValuesError::zip64;
  out.uncompressed = zip64.record.uncompressed.value_or(uncompressed);
  out.compressed = zip64.record.compressed.value_or(compressed);
  out.offset = zip64.record.offset.value_or(localOffset);
  out.disk = zip64.record.disk.value_or(disk);
  return ValuesError::none;
}

bool moveEntry(CentralRecord& record, std::uint64_t offset, std::vector<unsigned char>& extra) {
  EntryValues values;
  const std::optional<std::vector<ExtraBlock>> blocks = extraBlocks(record.extra);
  if (!blocks || record.values(values) != ValuesError::none) return false;
  Zip64Extra zip64;
  // The old ZIP64 block is dropped below, so sizes it held must be carried over. The offset goes
  // by its new value alone: an entry moved from 5 GiB down to 100 no longer needs it there.
  if (record.uncompressed == max32) zip64.uncompressed = values.uncompressed;
  if (record.compressed == max32) zip64.compressed = values.compressed;
  if (offset >= max32) zip64.offset = offset;
  extra.clear();
  zip64.append(extra);
  for (const ExtraBlock& block : *blocks) {
    if (block.id != zip64Extra) appendExtraBlock(extra, block);
  }
  // A new block can push the total past 16 bits: 65530 bytes of other blocks plus 12 for an offset
  // make 65542. Tested before the record is changed, so a false result leaves it as it was, though
  // extra has been overwritten.
  if (extra.size() > max16) return false;
  // The version's low byte is the version; its high byte is left as it was.
  if (!zip64.empty() && (record.versionNeeded & 0xFF) < zip64Version) {
    record.versionNeeded =
        static_cast<std::uint16_t>((record.versionNeeded & 0xFF00) | zip64Version);
  }
  // From here the record depends on the caller's vector, which must stay alive and unchanged until
  // the record is appended.
  record.extra = extra;
  record.disk = 0;
  record.localOffset = fit32(offset);
  return true;
}

}  // namespace pkzip::zipformat
