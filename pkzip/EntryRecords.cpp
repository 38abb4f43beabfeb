#include "pkzip/EntryRecords.h"

#include <algorithm>

#include "pkzip/ExtraField.h"
#include "pkzip/ZipFormat.h"

namespace pkzip {

using namespace zipformat;

namespace {

constexpr std::uint16_t madeOnUnix = (3u << 8) | 63;  // host 3 (Unix), version 6.3
constexpr std::uint16_t zip64Version = 45;

// The name is flagged as UTF-8 when it is not plain ASCII but valid UTF-8;
// otherwise it stands as code page 437, as DOS names do.
std::uint16_t nameFlag(std::string_view name) {
  bool ascii = true;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    if (length == 0 || i + length > name.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return 0;
    }
    ascii = ascii && length == 1;
    i += length;
  }
  return ascii ? 0 : utf8NameFlag;
}

std::uint16_t versionNeeded(const NewEntry& entry, bool zip64) {
  return zip64 ? zip64Version : entry.deflated ? 20 : 10;
}

// The fields from the version needed up to the name's length, which the local
// header and the central record share.
void putCommon(std::vector<unsigned char>& out, const NewEntry& entry, bool zip64,
               std::uint32_t compressed, std::uint32_t uncompressed) {
  put16(out, versionNeeded(entry, zip64));
  put16(out, nameFlag(entry.name));
  put16(out, entry.deflated ? 8 : 0);
  put32(out, dosTime(entry.modified));
  put32(out, entry.crc);
  put32(out, compressed);
  put32(out, uncompressed);
  put16(out, entry.name.size());
}

void putName(std::vector<unsigned char>& out, std::string_view name) {
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

std::uint32_t dosTime(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    return (1u << 21) | (1u << 16);  // 1 January 1980
  }
  const int year = std::min(local.tm_year - 80, 127);
  return (static_cast<std::uint32_t>(year) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) |
         (static_cast<std::uint32_t>(local.tm_min) << 5) |
         (static_cast<std::uint32_t>(local.tm_sec) >> 1);
}

std::optional<CentralValues> centralValues(std::span<const unsigned char> record) {
  Cursor fields(record);
  CentralValues values;
  if (fields.u32() != centralSignature) return std::nullopt;
  values.madeBy = fields.u16();
  fields.skip(2);  // version needed
  values.flags = fields.u16();
  values.method = fields.u16();
  values.modified = fields.u32();
  values.crc = fields.u32();
  const std::uint32_t compressed = fields.u32();
  const std::uint32_t uncompressed = fields.u32();
  const std::uint16_t nameSize = fields.u16();
  const std::uint16_t extraSize = fields.u16();
  fields.skip(6);  // comment size, disk, internal attributes
  values.attributes = fields.u32();
  fields.skip(4);  // offset
  const auto name = fields.bytes(nameSize);
  const auto extra = fields.bytes(extraSize);
  if (!fields.ok()) return std::nullopt;
  values.name = {reinterpret_cast<const char*>(name.data()), name.size()};
  const std::optional<std::vector<ExtraBlock>> blocks = extraBlocks(extra);
  RecordValues sizes{uncompressed, compressed, 0, 0};
  if (!blocks ||
      !readZip64(*blocks, sizes, uncompressed == max32, compressed == max32, false, false)) {
    return std::nullopt;
  }
  values.compressed = sizes.compressed;
  values.uncompressed = sizes.uncompressed;
  return values;
}

std::vector<unsigned char> localHeader(const NewEntry& entry) {
  std::vector<unsigned char> out;
  out.reserve(localSize + entry.name.size() + 20);
  put32(out, localSignature);
  if (entry.zip64Local) {
    putCommon(out, entry, true, max32, max32);
  } else {
    putCommon(out, entry, false, static_cast<std::uint32_t>(entry.compressed),
              static_cast<std::uint32_t>(entry.uncompressed));
  }
  put16(out, entry.zip64Local ? 20 : 0);
  putName(out, entry.name);
  if (entry.zip64Local) appendZip64Block(out, {entry.uncompressed, entry.compressed});
  return out;
}

void appendCentralRecord(std::vector<unsigned char>& out, const NewEntry& entry) {
  std::vector<std::uint64_t> zip64;
  if (entry.uncompressed >= max32) zip64.push_back(entry.uncompressed);
  if (entry.compressed >= max32) zip64.push_back(entry.compressed);
  if (entry.offset >= max32) zip64.push_back(entry.offset);
  put32(out, centralSignature);
  put16(out, madeOnUnix);
  putCommon(out, entry, !zip64.empty() || entry.zip64Local, fit32(entry.compressed),
            fit32(entry.uncompressed));
  put16(out, zip64.empty() ? 0 : 4 + 8 * zip64.size());
  put16(out, 0);  // comment
  put16(out, 0);  // disk
  put16(out, 0);  // internal attributes
  put32(out, static_cast<std::uint32_t>(entry.mode & 0xFFFF) << 16);
  put32(out, fit32(entry.offset));
  putName(out, entry.name);
  appendZip64Block(out, zip64);
}

bool appendMovedRecord(std::vector<unsigned char>& out, std::span<const unsigned char> record,
                       std::uint64_t offset) {
  Cursor fixed(record);
  fixed.skip(20);
  const std::uint32_t compressed = fixed.u32();
  const std::uint32_t uncompressed = fixed.u32();
  const std::uint16_t nameSize = fixed.u16();
  const std::uint16_t extraSize = fixed.u16();
  const std::uint16_t commentSize = fixed.u16();
  const std::uint16_t disk = fixed.u16();
  fixed.skip(6);
  const std::uint32_t oldOffset = fixed.u32();
  const auto name = fixed.bytes(nameSize);
  const auto extra = fixed.bytes(extraSize);
  const auto comment = fixed.bytes(commentSize);
  const std::optional<std::vector<ExtraBlock>> blocks = extraBlocks(extra);
  RecordValues values;
  if (!fixed.ok() || !blocks ||
      !readZip64(*blocks, values, uncompressed == max32, compressed == max32, oldOffset == max32,
                 disk == max16)) {
    return false;
  }
  std::vector<std::uint64_t> zip64;
  if (uncompressed == max32) zip64.push_back(values.uncompressed);
  if (compressed == max32) zip64.push_back(values.compressed);
  if (offset >= max32) zip64.push_back(offset);
  std::vector<unsigned char> newExtra;
  appendZip64Block(newExtra, zip64);
  for (const ExtraBlock& block : *blocks) {
    if (block.id == zip64Extra) continue;
    put16(newExtra, block.id);
    put16(newExtra, block.data.size());
    newExtra.insert(newExtra.end(), block.data.begin(), block.data.end());
  }
  if (newExtra.size() > max16) return false;

  const std::size_t start = out.size();
  out.insert(out.end(), record.begin(), record.begin() + centralSize);
  unsigned char* head = out.data() + start;
  if (!zip64.empty() && head[6] < zip64Version) head[6] = zip64Version;
  set(head + 30, newExtra.size(), 2);
  set(head + 34, 0, 2);  // the one disk
  set(head + 42, fit32(offset), 4);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), newExtra.begin(), newExtra.end());
  out.insert(out.end(), comment.begin(), comment.end());
  return true;
}

std::vector<unsigned char> endRecords(std::uint64_t entries, std::uint64_t directoryOffset,
                                      std::uint64_t directorySize,
                                      const std::vector<unsigned char>& comment) {
  std::vector<unsigned char> out;
  const std::uint64_t zip64End = directoryOffset + directorySize;
  if (entries >= max16 || directoryOffset >= max32 || directorySize >= max32) {
    put32(out, zip64EndSignature);
    put64(out, zip64EndSize - 12);
    put16(out, (3u << 8) | zip64Version);
    put16(out, zip64Version);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries);
    put64(out, entries);
    put64(out, directorySize);
    put64(out, directoryOffset);
    put32(out, zip64LocatorSignature);
    put32(out, 0);
    put64(out, zip64End);
    put32(out, 1);
  }
  const std::uint16_t count = entries >= max16 ? max16 : static_cast<std::uint16_t>(entries);
  put32(out, endSignature);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, fit32(directorySize));
  put32(out, fit32(directoryOffset));
  put16(out, comment.size());
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

}  // namespace pkzip
