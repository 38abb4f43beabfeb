#include "pkzip/OldArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pkzip/ExtraField.h"
#include "pkzip/WorkRecords.h"
#include "pkzip/ZipFormat.h"

namespace pkzip {

using namespace zipformat;

namespace {

std::string systemError(int error) {
  return std::string(" (") + std::strerror(error) + ")";
}

// A name as it can be shown on a line: control bytes as '?', a long one cut.
std::string shown(std::string_view name) {
  constexpr std::size_t longest = 40;
  std::string text;
  for (const char c : name.substr(0, longest)) {
    text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  }
  return name.size() > longest ? text + "..." : text;
}

// The directory is read through a buffer that always holds a whole record.
constexpr std::size_t largestRecord = centralSize + 3 * std::size_t{max16};
constexpr std::size_t directoryBuffer = 2 * largestRecord;

std::string damage(std::string_view name, const std::string& what) {
  return ": entry " + shown(name) + ": " + what;
}

}  // namespace

// An entry's sizes and CRC, which its local record is checked against.
struct OldArchive::Sizes {
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
};

struct OldArchive::End {
  std::uint64_t position = 0;      // of the end record
  std::uint64_t directoryEnd = 0;  // where the directory must end: the first end record
  std::uint64_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  bool zip64 = false;
};

OldArchive::OldArchive(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)),
      end_(std::make_unique<End>()) {
  struct stat info {};
  if (!fd_.valid() || ::fstat(fd_.get(), &info) != 0) {
    problem_ = systemError(errno);
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  problem_ = readEnd();
}

OldArchive::~OldArchive() = default;

std::string OldArchive::readEntries(const std::string& workDirectory, const EntrySink& sink) {
  RecordSorter byPlace(workDirectory, listMemory, localRecordLess);
  if (std::string error = walkDirectory(byPlace); !error.empty()) return error;
  return placeLocalRecords(byPlace, sink);
}

// The record is read again: it must still be the one checked.
std::string OldArchive::readRecord(const OldEntry& entry,
                                   std::vector<unsigned char>& record) const {
  record.resize(entry.recordSize);
  if (std::string error =
          readAt(end_->directoryOffset + entry.record, record.size(), record.data());
      !error.empty()) {
    return error;
  }
  Cursor fields(record);
  const bool signed_ = fields.u32() == centralSignature;
  fields.skip(24);
  const std::size_t sizes = std::size_t{fields.u16()} + fields.u16() + fields.u16();
  if (!fields.ok() || !signed_ || centralSize + sizes != record.size()) {
    return ": it changed while it was read";
  }
  return {};
}

std::string OldArchive::readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const {
  for (std::size_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd_.get(), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return systemError(errno);
    if (got == 0) return ": it ended while it was read";
    done += static_cast<std::size_t>(got);
  }
  return {};
}

// The end record is the last one whose comment reaches the end of the file (one
// followed by other bytes is taken only when there is no such record).
std::string OldArchive::readEnd() {
  End& end = *end_;
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(size_, endSize + max16));
  std::vector<unsigned char> tail(tailSize);
  if (std::string error = readAt(size_ - tailSize, tailSize, tail.data()); !error.empty()) {
    return error;
  }
  std::size_t found = tailSize;
  for (std::size_t i = tailSize >= endSize ? tailSize - endSize + 1 : 0; i-- > 0;) {
    Cursor at{std::span(tail).subspan(i)};
    if (at.u32() != endSignature) continue;
    at.skip(16);
    const std::size_t commentSize = at.u16();
    if (i + endSize + commentSize == tailSize) {
      found = i;
      break;
    }
    if (i + endSize + commentSize < tailSize && found == tailSize) found = i;
  }
  if (found == tailSize) return ": no end record (not a ZIP archive)";
  Cursor record{std::span(tail).subspan(found + 4)};
  const std::uint16_t disk = record.u16();
  const std::uint16_t directoryDisk = record.u16();
  const std::uint16_t entriesHere = record.u16();
  const std::uint16_t entries = record.u16();
  end.directorySize = record.u32();
  end.directoryOffset = record.u32();
  const auto comment = record.bytes(record.u16());
  comment_.assign(comment.begin(), comment.end());
  end.position = size_ - tailSize + found;
  end.directoryEnd = end.position;
  end.entries = entries;
  if (disk != 0 || directoryDisk != 0 || entriesHere != entries) return ": it spans several disks";
  if (end.position >= zip64LocatorSize) {
    if (std::string error = readZip64End(); !error.empty()) return error;
  }
  if (end.directoryOffset > end.directoryEnd ||
      end.directorySize > end.directoryEnd - end.directoryOffset) {
    return ": its directory runs past its end record";
  }
  if (end.directoryOffset + end.directorySize != end.directoryEnd) {
    return ": its directory is not where its end record says";
  }
  return {};
}

// With a ZIP64 locator right before the end record, the ZIP64 end record it points
// to holds the directory's place and count.
std::string OldArchive::readZip64End() {
  End& end = *end_;
  unsigned char locator[zip64LocatorSize];
  const std::uint64_t at = end.position - zip64LocatorSize;
  if (std::string error = readAt(at, sizeof locator, locator); !error.empty()) return error;
  Cursor fields(locator);
  if (fields.u32() != zip64LocatorSignature) return {};
  const std::uint32_t disk = fields.u32();
  const std::uint64_t offset = fields.u64();
  const std::uint32_t disks = fields.u32();
  if (disk != 0 || disks > 1) return ": it spans several disks";
  if (offset > at || at - offset < zip64EndSize) {
    return ": its ZIP64 end record is not where its locator says";
  }
  unsigned char record[zip64EndSize];
  if (std::string error = readAt(offset, sizeof record, record); !error.empty()) return error;
  Cursor zip64(record);
  if (zip64.u32() != zip64EndSignature) {
    return ": its ZIP64 end record is not where its locator says";
  }
  zip64.skip(12);  // its size, made by, needed
  const std::uint32_t recordDisk = zip64.u32();
  const std::uint32_t directoryDisk = zip64.u32();
  const std::uint64_t entriesHere = zip64.u64();
  end.entries = zip64.u64();
  end.directorySize = zip64.u64();
  end.directoryOffset = zip64.u64();
  if (recordDisk != 0 || directoryDisk != 0 || entriesHere != end.entries) {
    return ": it spans several disks";
  }
  end.directoryEnd = offset;
  end.zip64 = true;
  return {};
}

// Each central record is checked against the bytes that hold it; the entries go to
// byPlace, to be ordered by where their local records lie.
std::string OldArchive::walkDirectory(RecordSorter& byPlace) {
  const End& end = *end_;
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(directoryBuffer, end.directorySize)));
  std::uint64_t bufferStart = 0;  // where in the directory the buffer's bytes start
  std::size_t held = 0;
  std::uint64_t at = 0;
  std::uint64_t count = 0;
  while (at < end.directorySize) {
    // Keeps a whole record (or the rest of the directory) in the buffer.
    const std::size_t offset = static_cast<std::size_t>(at - bufferStart);
    const std::uint64_t wanted = std::min<std::uint64_t>(largestRecord, end.directorySize - at);
    if (held - offset < wanted) {
      std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin());
      held -= offset;
      bufferStart = at;
      const auto more = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffer.size() - held, end.directorySize - at - held));
      if (std::string error = readAt(end.directoryOffset + at + held, more, buffer.data() + held);
          !error.empty()) {
        return error;
      }
      held += more;
    }
    Cursor cursor(std::span<const unsigned char>(buffer).subspan(
        static_cast<std::size_t>(at - bufferStart),
        held - static_cast<std::size_t>(at - bufferStart)));
    OldEntry entry;
    entry.index = count;
    entry.record = at;
    if (cursor.u32() != centralSignature) return ": its directory holds a record of no entry";
    cursor.skip(8);                 // made by, needed, flags, method
    entry.modified = cursor.u32();  // time, then date
    const std::uint32_t crc = cursor.u32();
    const std::uint32_t compressed = cursor.u32();
    const std::uint32_t uncompressed = cursor.u32();
    const std::uint16_t nameSize = cursor.u16();
    const std::uint16_t extraSize = cursor.u16();
    const std::uint16_t commentSize = cursor.u16();
    const std::uint16_t disk = cursor.u16();
    cursor.skip(6);  // internal and external attributes
    const std::uint32_t offset32 = cursor.u32();
    const auto nameBytes = cursor.bytes(nameSize);
    const auto extra = cursor.bytes(extraSize);
    cursor.skip(commentSize);
    if (!cursor.ok()) return ": its directory ends inside an entry's record";
    const std::string_view name(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
    entry.recordSize = static_cast<std::uint32_t>(cursor.position());
    const std::optional<std::vector<ExtraBlock>> blocks = extraBlocks(extra);
    if (!blocks) return damage(name, "its extra field does not add up");
    RecordValues values{uncompressed, compressed, offset32, disk};
    if (!readZip64(*blocks, values, uncompressed == max32, compressed == max32, offset32 == max32,
                   disk == max16)) {
      return damage(name, "its ZIP64 field is missing or short");
    }
    if (values.disk != 0) return ": it spans several disks";
    entry.localOffset = values.offset;
    byPlace.add(encodeLocalCheck({entry, values.compressed, values.uncompressed, crc, name}));
    at += entry.recordSize;
    ++count;
  }
  // A writer without ZIP64 end records may state the count cut to 16 bits, or at
  // its largest.
  const bool counted =
      count == end.entries ||
      (!end.zip64 && (end.entries == (count & max16) || (end.entries == max16 && count > max16)));
  if (!counted) {
    return ": the end record counts " + std::to_string(end.entries) +
           " entries, the directory holds " + std::to_string(count);
  }
  entryCount_ = count;
  return {};
}

// Each local record must end before the next one in the file begins (the last one
// before the directory), so that copying one copies nothing of another.
std::string OldArchive::placeLocalRecords(RecordSorter& byPlace, const EntrySink& sink) {
  RecordSorter::Merged inPlace = byPlace.sorted();
  std::string record;
  std::string next;
  bool more = inPlace.next(next);
  preamble_ = end_->directoryOffset;
  for (bool first = true; more; first = false) {
    record.swap(next);
    more = inPlace.next(next);
    const LocalRecordCheck check = decodeLocalCheck(record);
    const std::uint64_t limit =
        more ? decodeLocalCheck(next).entry.localOffset : end_->directoryOffset;
    OldEntry entry = check.entry;
    const Sizes sizes{check.compressed, check.uncompressed, check.crc};
    const std::string_view name = check.name;
    if (first) preamble_ = entry.localOffset;
    if (std::string error = measureLocalRecord(entry, sizes, name, limit); !error.empty()) {
      return error;
    }
    sink(entry, name);
  }
  if (inPlace.error() != 0) {
    return ": the list of its entries could not be kept" + systemError(inPlace.error());
  }
  return {};
}

std::string OldArchive::measureLocalRecord(OldEntry& entry, const Sizes& sizes,
                                           std::string_view name, std::uint64_t limit) {
  const std::uint64_t at = entry.localOffset;
  if (at > limit || limit - at < localSize) {
    return damage(name, "no local header where the directory says");
  }
  unsigned char header[localSize];
  if (std::string error = readAt(at, sizeof header, header); !error.empty()) return error;
  Cursor fields(header);
  if (fields.u32() != localSignature)
    return damage(name, "no local header where the directory says");
  fields.skip(2);
  const std::uint16_t flags = fields.u16();
  fields.skip(18);
  const std::uint64_t dataStart = at + localSize + fields.u16() + fields.u16();
  if (dataStart > limit || sizes.compressed > limit - dataStart) {
    return damage(name, "its data runs into the next record");
  }
  const std::uint64_t dataEnd = dataStart + sizes.compressed;
  std::uint64_t descriptor = 0;
  if ((flags & dataDescriptorFlag) != 0) {
    // With or without its signature, sizes of 4 or 8 bytes: the form whose values
    // are the directory's, else the one the sizes call for.
    unsigned char bytes[24] = {};
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(24, limit - dataEnd));
    if (std::string error = readAt(dataEnd, room, bytes); !error.empty()) return error;
    Cursor signature(std::span(bytes, room));
    const bool signed_ = signature.u32() == descriptorSignature && signature.ok();
    const std::size_t base = signed_ ? 4 : 0;
    auto matches = [&](bool sizes64) {
      Cursor values(std::span(bytes, room).subspan(std::min(base, room)));
      const std::uint32_t crc = values.u32();
      const std::uint64_t compressed = sizes64 ? values.u64() : values.u32();
      const std::uint64_t uncompressed = sizes64 ? values.u64() : values.u32();
      return values.ok() && crc == sizes.crc && compressed == sizes.compressed &&
             uncompressed == sizes.uncompressed;
    };
    bool wide = sizes.compressed >= max32 || sizes.uncompressed >= max32;
    if (matches(false)) {
      wide = false;
    } else if (matches(true)) {
      wide = true;
    }
    descriptor = base + (wide ? 20 : 12);
    if (descriptor > room) return damage(name, "its data descriptor runs into the next record");
  }
  entry.span = dataEnd + descriptor - at;
  return {};
}

}  // namespace pkzip
