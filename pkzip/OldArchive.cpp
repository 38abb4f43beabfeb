#include "pkzip/OldArchive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostio/ReadWrite.h"
#include "pkzip/EndFormat.h"
#include "pkzip/EntryFormat.h"
#include "pkzip/ExtraField.h"
#include "pkzip/RecordFields.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

using namespace zipformat;

namespace {

constexpr std::string_view cannotRead = "cannot read the archive that is there";

Failure damaged(const std::string& what) {
  return {std::string(cannotRead) + ": " + what};
}

Failure unreadable(int error) {
  return {std::string(cannotRead), error != 0 ? error : EIO};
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
// A reader of records one after another reads this much of the directory at a time.
constexpr std::uint64_t recordsAhead = 64u << 10;

Failure damaged(std::string_view name, const std::string& what) {
  return damaged("entry " + shown(name) + ": " + what);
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
    failure_ = unreadable(errno);
    return;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  failure_ = readEnd();
}

OldArchive::~OldArchive() = default;

Outcome OldArchive::readEntries(const std::string& workDirectory, const EntrySink& sink) {
  RecordSorter byPlace(workDirectory, listMemory, localRecordLess);
  if (Outcome failure = walkDirectory(byPlace)) return failure;
  return placeLocalRecords(byPlace, sink);
}

// The record is read again: it must still be the one checked.
Outcome OldArchive::readRecord(const OldEntry& entry, std::vector<unsigned char>& record,
                               RecordsAhead* ahead) const {
  record.resize(entry.recordSize);
  if (ahead == nullptr) {
    if (Outcome failure =
            readAt(end_->directoryOffset + entry.record, record.size(), record.data())) {
      return failure;
    }
  } else {
    const bool held = entry.record >= ahead->start &&
                      entry.record + record.size() <= ahead->start + ahead->bytes.size();
    if (!held) {
      const std::uint64_t left = end_->directorySize - std::min(end_->directorySize, entry.record);
      ahead->bytes.resize(static_cast<std::size_t>(
          std::max<std::uint64_t>(record.size(), std::min(left, recordsAhead))));
      ahead->start = entry.record;
      if (Outcome failure = readAt(end_->directoryOffset + entry.record, ahead->bytes.size(),
                                   ahead->bytes.data())) {
        ahead->bytes.clear();
        return failure;
      }
    }
    std::memcpy(record.data(), ahead->bytes.data() + (entry.record - ahead->start), record.size());
  }
  const Parsed<CentralRecord> parsed = CentralRecord::parse(record);
  if (!parsed.ok() || parsed.record.size() != record.size())
    return damaged("it changed while it was read");
  return {};
}

Outcome OldArchive::readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const {
  int error = 0;
  const std::size_t got = hostio::readAt(fd_.get(), out, n, offset, error);
  if (error != 0) return unreadable(error);
  if (got < n) return damaged("it ended while it was read");
  return {};
}

// The end record is the last one whose comment reaches the end of the file (one
// followed by other bytes is taken only when there is no such record).
Outcome OldArchive::readEnd() {
  End& end = *end_;
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(size_, endSize + max16));
  std::vector<unsigned char> tail(tailSize);
  if (Outcome failure = readAt(size_ - tailSize, tailSize, tail.data())) return failure;
  std::size_t found = tailSize;
  EndRecord record;
  for (std::size_t i = tailSize >= endSize ? tailSize - endSize + 1 : 0; i-- > 0;) {
    const Parsed<EndRecord> at = EndRecord::parse(std::span(tail).subspan(i));
    if (!at.ok()) continue;
    if (i + at.record.size() == tailSize) {
      found = i;
      record = at.record;
      break;
    }
    if (found == tailSize) {
      found = i;
      record = at.record;
    }
  }
  if (found == tailSize) return damaged("no end record (not a ZIP archive)");
  end.directorySize = record.directorySize;
  end.directoryOffset = record.directoryOffset;
  comment_.assign(record.comment.begin(), record.comment.end());
  end.position = size_ - tailSize + found;
  end.directoryEnd = end.position;
  end.entries = record.entries;
  if (record.disk != 0 || record.directoryDisk != 0 || record.entriesHere != record.entries) {
    return damaged("it spans several disks");
  }
  if (end.position >= zip64LocatorSize) {
    if (Outcome failure = readZip64End()) return failure;
  }
  if (end.directoryOffset > end.directoryEnd ||
      end.directorySize > end.directoryEnd - end.directoryOffset) {
    return damaged("its directory runs past its end record");
  }
  if (end.directoryOffset + end.directorySize != end.directoryEnd) {
    return damaged("its directory is not where its end record says");
  }
  return {};
}

// With a ZIP64 locator right before the end record, the ZIP64 end record it points
// to holds the directory's place and count.
Outcome OldArchive::readZip64End() {
  End& end = *end_;
  unsigned char locator[zip64LocatorSize];
  const std::uint64_t at = end.position - zip64LocatorSize;
  if (Outcome failure = readAt(at, sizeof locator, locator)) return failure;
  const Parsed<Zip64Locator> found = Zip64Locator::parse(locator);
  if (!found.ok()) return {};
  const Zip64Locator& pointer = found.record;
  const std::uint64_t offset = pointer.endOffset;
  if (pointer.disk != 0 || pointer.disks > 1) return damaged("it spans several disks");
  if (offset > at || at - offset < zip64EndSize) {
    return damaged("its ZIP64 end record is not where its locator says");
  }
  unsigned char record[zip64EndSize];
  if (Outcome failure = readAt(offset, sizeof record, record)) return failure;
  const Parsed<Zip64EndRecord> parsed = Zip64EndRecord::parse(record);
  if (!parsed.ok()) return damaged("its ZIP64 end record is not where its locator says");
  const Zip64EndRecord& zip64 = parsed.record;
  end.entries = zip64.entries;
  end.directorySize = zip64.directorySize;
  end.directoryOffset = zip64.directoryOffset;
  if (zip64.disk != 0 || zip64.directoryDisk != 0 || zip64.entriesHere != end.entries) {
    return damaged("it spans several disks");
  }
  end.directoryEnd = offset;
  end.zip64 = true;
  return {};
}

// Each central record is checked against the bytes that hold it; the entries go to
// byPlace, to be ordered by where their local records lie.
Outcome OldArchive::walkDirectory(RecordSorter& byPlace) {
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
      if (Outcome failure = readAt(end.directoryOffset + at + held, more, buffer.data() + held))
        return failure;
      held += more;
    }
    const Parsed<CentralRecord> parsed =
        CentralRecord::parse(std::span<const unsigned char>(buffer).subspan(
            static_cast<std::size_t>(at - bufferStart),
            held - static_cast<std::size_t>(at - bufferStart)));
    if (parsed.error == ParseError::wrongSignature) {
      return damaged("its directory holds a record of no entry");
    }
    if (!parsed.ok()) return damaged("its directory ends inside an entry's record");
    const CentralRecord& central = parsed.record;
    OldEntry entry;
    entry.index = count;
    entry.record = at;
    entry.modified = central.modified;
    entry.recordSize = static_cast<std::uint32_t>(central.size());
    EntryValues values;
    switch (central.values(values)) {
      case ValuesError::extraField:
        return damaged(central.name, "its extra field does not add up");
      case ValuesError::zip64:
        return damaged(central.name, "its ZIP64 field is missing or short");
      case ValuesError::none:
        break;
    }
    if (values.disk != 0) return damaged("it spans several disks");
    entry.localOffset = values.offset;
    byPlace.add(encodeLocalCheck(
        {entry, values.compressed, values.uncompressed, central.crc, central.name}));
    at += entry.recordSize;
    ++count;
  }
  // A writer without ZIP64 end records may state the count cut to 16 bits, or at
  // its largest.
  const bool counted =
      count == end.entries ||
      (!end.zip64 && (end.entries == (count & max16) || (end.entries == max16 && count > max16)));
  if (!counted) {
    return damaged("the end record counts " + std::to_string(end.entries) +
                   " entries, the directory holds " + std::to_string(count));
  }
  entryCount_ = count;
  return {};
}

// Each local record must end before the next one in the file begins (the last one
// before the directory), so that copying one copies nothing of another.
Outcome OldArchive::placeLocalRecords(RecordSorter& byPlace, const EntrySink& sink) {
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
    if (Outcome failure = measureLocalRecord(entry, sizes, name, limit)) return failure;
    sink(entry, name);
  }
  if (inPlace.error() != 0) {
    return Failure{std::string(cannotRead) + ": the list of its entries could not be kept",
                   inPlace.error()};
  }
  return {};
}

Outcome OldArchive::measureLocalRecord(OldEntry& entry, const Sizes& sizes, std::string_view name,
                                       std::uint64_t limit) {
  const std::uint64_t at = entry.localOffset;
  if (at > limit || limit - at < localSize) {
    return damaged(name, "no local header where the directory says");
  }
  unsigned char header[localSize];
  if (Outcome failure = readAt(at, sizeof header, header)) return failure;
  const Parsed<LocalHeader> local = LocalHeader::parse(header);
  if (!local.ok()) return damaged(name, "no local header where the directory says");
  const std::uint64_t dataStart = at + local.record.size();
  if (dataStart > limit || sizes.compressed > limit - dataStart) {
    return damaged(name, "its data runs into the next record");
  }
  const std::uint64_t dataEnd = dataStart + sizes.compressed;
  std::uint64_t descriptor = 0;
  if ((local.record.flags & dataDescriptorFlag) != 0) {
    // With or without its signature, sizes of 4 or 8 bytes: the form whose values
    // are the directory's, else the one the sizes call for.
    unsigned char bytes[24] = {};
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(24, limit - dataEnd));
    if (Outcome failure = readAt(dataEnd, room, bytes)) return failure;
    const std::span<const unsigned char> after(bytes, room);
    auto matches = [&](bool wide) {
      const Parsed<DataDescriptor> found = DataDescriptor::parse(after, wide);
      return found.ok() && found.record.crc == sizes.crc &&
             found.record.compressed == sizes.compressed &&
             found.record.uncompressed == sizes.uncompressed;
    };
    bool wide = sizes.compressed >= max32 || sizes.uncompressed >= max32;
    if (matches(false)) {
      wide = false;
    } else if (matches(true)) {
      wide = true;
    }
    const Parsed<DataDescriptor> found = DataDescriptor::parse(after, wide);
    if (!found.ok()) return damaged(name, "its data descriptor runs into the next record");
    descriptor = found.record.size();
  }
  entry.span = dataEnd + descriptor - at;
  return {};
}

}  // namespace pkzip
