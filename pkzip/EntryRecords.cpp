/*
 * Builds the bytes that describe entries in the archive being written, and reads an old central
 * record's values back. A new entry's local header and central record both pass through
 * fillCommon, which keeps their shared fields in agreement; a kept entry's record is parsed, moved
 * and appended instead. Local headers may be made twice, before and after the data, while central
 * records need the final sizes and offset. The end records come last, once the directory's size
 * and place are known.
 */
#include "pkzip/EntryRecords.h"

#include <algorithm>

#include "pkzip/EndFormat.h"
#include "pkzip/EntryFormat.h"

namespace pkzip {

using namespace zipformat;

namespace {

constexpr std::uint16_t madeOnUnix = (3u << 8) | 63;  // host 3 (Unix), version 6.3

// The name is flagged as UTF-8 when it is not plain ASCII but valid UTF-8;
// otherwise it stands as code page 437, as DOS names do.
std::uint16_t nameFlag(std::string_view name) {
  bool ascii = true;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one. The
    // bytes C3 A9 give 0xC3 >> 5 == 6, so length 2, and A9 passes as a continuation byte, so the
    // name is flagged.
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    // Also keeps the loop below inside the name: a final lone E9 asks for 3 bytes and ends here
    // with no flag.
    if (length == 0 || i + length > name.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return 0;
    }
    ascii = ascii && length == 1;
    i += length;
  }
  return ascii ? 0 : utf8NameFlag;
}

// The highest need wins: a deflated entry with ZIP64 gets zip64Version, not 20.
std::uint16_t versionNeeded(const NewEntry& entry, bool zip64) {
  return zip64 ? zip64Version : entry.deflated ? 20 : 10;
}

// The fields that the local header and the central record share.
void fillCommon(EntryFields& record, const NewEntry& entry, bool zip64, std::uint32_t compressed,
                std::uint32_t uncompressed) {
  // The sizes are parameters rather than taken from entry, because a record may have to hold max32
  // in their place.
  record.versionNeeded = versionNeeded(entry, zip64);
  record.flags = nameFlag(entry.name);
  record.method = entry.deflated ? 8 : 0;
  record.modified = dosTime(entry.modified);
  record.crc = entry.crc;
  record.compressed = compressed;
  record.uncompressed = uncompressed;
}

}  // namespace

std::uint32_t dosTime(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    return (1u << 21) | (1u << 16);  // 1 January 1980
  }
  // The year has 7 bits. Without the cap, 2108 would give 128, which shifts out of the 32 bits and
  // reads as 1980.
  const int year = std::min(local.tm_year - 80, 127);
  // 15 March 2024, 14:30:10 becomes year 44, month 3, day 15, hour 14, minute 30 and 5 two-second
  // steps: 0x586F73C5. tm_mon counts from 0, hence the 1 added.
  return (static_cast<std::uint32_t>(year) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) |
         (static_cast<std::uint32_t>(local.tm_min) << 5) |
         (static_cast<std::uint32_t>(local.tm_sec) >> 1);
}

std::optional<CentralValues> centralValues(std::span<const unsigned char> record) {
  const Parsed<CentralRecord> parsed = CentralRecord::parse(record);
  EntryValues sizes;
  if (!parsed.ok() || parsed.record.values(sizes) != ValuesError::none) return std::nullopt;
  const CentralRecord& r = parsed.record;
  CentralValues values;
  values.madeBy = r.madeBy;
  values.flags = r.flags;
  values.method = r.method;
  values.modified = r.modified;
  values.crc = r.crc;
  // Taken from sizes, since the record's own fields may hold just max32.
  values.compressed = sizes.compressed;
  values.uncompressed = sizes.uncompressed;
  values.attributes = r.externalAttributes;
  values.name = r.name;
  return values;
}

std::vector<unsigned char> localHeader(const NewEntry& entry) {
  LocalHeader header;
  std::vector<unsigned char> zip64;
  if (entry.zip64Local) {
    // Both sizes go into the block however small they are, so it has the same length before and
    // after the data is known, and EntryWriter can overwrite the header in place.
    fillCommon(header, entry, true, max32, max32);
    Zip64Extra{entry.uncompressed, entry.compressed, std::nullopt, std::nullopt}.append(zip64);
  } else {
    // The casts need both sizes to fit 32 bits; EntryWriter gives up a streamed file that outgrew
    // them without a ZIP64 block.
    fillCommon(header, entry, false, static_cast<std::uint32_t>(entry.compressed),
               static_cast<std::uint32_t>(entry.uncompressed));
  }
  header.name = entry.name;
  header.extra = zip64;
  std::vector<unsigned char> out;
  out.reserve(localSize + entry.name.size() + zip64.size());
  header.append(out);
  return out;
}

void appendCentralRecord(std::vector<unsigned char>& out, const NewEntry& entry) {
  Zip64Extra zip64;
  // A value equal to max32 goes into the block too, because that field value tells a reader to
  // look there. Each is judged separately: a 1000-byte file at 5 GiB gets a block with its offset
  // alone.
  if (entry.uncompressed >= max32) zip64.uncompressed = entry.uncompressed;
  if (entry.compressed >= max32) zip64.compressed = entry.compressed;
  if (entry.offset >= max32) zip64.offset = entry.offset;
  std::vector<unsigned char> extra;
  zip64.append(extra);
  CentralRecord record;
  // zip64Local counts even when no value here needs a block, so that the version needed matches
  // the local header's.
  fillCommon(record, entry, !zip64.empty() || entry.zip64Local, fit32(entry.compressed),
             fit32(entry.uncompressed));
  record.madeBy = madeOnUnix;
  record.name = entry.name;
  // A regular file with mode 0644 is 0x81A4, stored as 0x81A40000.
  record.externalAttributes = static_cast<std::uint32_t>(entry.mode & 0xFFFF) << 16;
  record.localOffset = fit32(entry.offset);
  record.extra = extra;
  record.append(out);
}

bool appendMovedRecord(std::vector<unsigned char>& out, std::span<const unsigned char> record,
                       std::uint64_t offset) {
  Parsed<CentralRecord> parsed = CentralRecord::parse(record);
  std::vector<unsigned char> extra;
  // extra must live until the append below, as the moved record views it. On failure nothing has
  // been added to out.
  if (!parsed.ok() || !moveEntry(parsed.record, offset, extra)) return false;
  parsed.record.append(out);
  return true;
}

std::vector<unsigned char> endRecords(std::uint64_t entries, std::uint64_t directoryOffset,
                                      std::uint64_t directorySize,
                                      const std::vector<unsigned char>& comment) {
  std::vector<unsigned char> out;
  // One value at its limit is enough, and the ZIP64 record then holds them all. With 70000 entries
  // it says 70000, while the end record's counts say max16.
  if (entries >= max16 || directoryOffset >= max32 || directorySize >= max32) {
    Zip64EndRecord zip64;
    zip64.madeBy = (3u << 8) | zip64Version;
    zip64.versionNeeded = zip64Version;
    zip64.entriesHere = entries;
    zip64.entries = entries;
    zip64.directorySize = directorySize;
    zip64.directoryOffset = directoryOffset;
    zip64.append(out);
    Zip64Locator locator;
    // The ZIP64 end record is the first thing in out, so this holds only if the caller writes the
    // result directly after the directory.
    locator.endOffset = directoryOffset + directorySize;
    locator.append(out);
  }
  EndRecord end;
  end.entriesHere = end.entries = entries >= max16 ? max16 : static_cast<std::uint16_t>(entries);
  end.directorySize = fit32(directorySize);
  end.directoryOffset = fit32(directoryOffset);
  end.comment = comment;
  end.append(out);
  return out;
}

}  // namespace pkzip
