#include "pkzip/EntryWriter.h"

#include <zlib.h>

#include <algorithm>

#include "hostio/Path.h"
#include "hostio/ReadWrite.h"
#include "pkzip/ByteBuffer.h"
#include "pkzip/EntryFormat.h"
#include "pkzip/EntryRecords.h"
#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

// A file streamed in pieces gets its ZIP64 block in the local header when it is
// near 4 GiB when listed: it may grow past the limit while it is read.
constexpr std::uint64_t zip64Margin = zipformat::max32 - (64u << 20);
constexpr std::size_t storedChunk = 1u << 20;

}  // namespace

EntryWriter::EntryWriter(ArchiveWriter& archive, ByteSpill& directory, const OldArchive* old,
                         const std::string& filesDirectory, DeflatePipeline& pipeline,
                         Unchanged unchanged, PackProgress* progress)
    : archive_(archive),
      directory_(directory),
      old_(old),
      filesDirectory_(filesDirectory),
      pipeline_(pipeline),
      unchanged_(std::move(unchanged)),
      progress_(progress) {
  if (progress_ != nullptr) pipeline_.whenWaiting([this] { progress_->waiting(); });
}

Outcome EntryWriter::write(RecordSpill::Reader& steps, PackResult& result) {
  if (old_ != nullptr && old_->preamble() > 0) archive_.copyFrom(old_->fd(), 0, old_->preamble());
  std::string record;
  for (std::uint64_t sequence = 0; steps.next(record); ++sequence) {
    Step step = decodeStep(record);
    // The old entry holds the file as it is now: kept, and counted as the file packed.
    const bool unchanged = step.hasFile && unchanged_ && unchanged_(sequence, step);
    if (unchanged) step.hasFile = false;
    bool written = false;
    if (step.hasFile) {
      DeflatePipeline::Next next = pipeline_.nextFile();
      written = next.streamed ? writeStreamed(step, result) : writeWhole(step, next.data, result);
    }
    if (!written && step.hasOld) {
      if (Outcome failure = keep(step.old)) return failure;
      if (unchanged) recordKept(step, result);
      written = true;
    }
    if (written) ++result.entries;
    directory_.settle();
    if (archive_.error() != 0 || directory_.error() != 0) return {};
  }
  return {};
}

Outcome EntryWriter::keep(const OldEntry& entry) {
  if (Outcome failure = old_->readRecord(entry, record_, &recordsAhead_)) return failure;
  const std::uint64_t offset = archive_.position();
  archive_.copyFrom(old_->fd(), entry.localOffset, entry.span);
  if (!appendMovedRecord(directory_.pending(), record_, offset)) {
    return Failure{"cannot keep " +
                   std::string(zipformat::CentralRecord::parse(record_).record.name) +
                   ": its extra field has no room for its new place"};
  }
  return {};
}

void EntryWriter::recordPacked(const Step& step, const NewEntry& entry, PackResult& result) {
  appendCentralRecord(directory_.pending(), entry);
  const PackedFile packed{step.file.name, step.replaces, entry.uncompressed, entry.compressed};
  result.packed.append(encodePacked(packed));
  if (progress_ != nullptr) progress_->packed(packed);
}

// A file its old entry holds as it is now is reported as packed, with the entry's sizes.
void EntryWriter::recordKept(const Step& step, PackResult& result) {
  const std::optional<CentralValues> entry = centralValues(record_);
  if (!entry) return;  // not so: the record was checked when it was read
  const PackedFile packed{step.file.name, true, entry->uncompressed, entry->compressed};
  result.packed.append(encodePacked(packed));
  if (progress_ != nullptr) progress_->packed(packed);
}

bool EntryWriter::writeWhole(const Step& step, const PackedData& data, PackResult& result) {
  const FileToPack& file = step.file;
  // Nothing has been appended for this file yet, so there is nothing to cut back.
  if (!data.readable) {
    result.unread.push_back({file.name, data.problem});
    return false;
  }
  NewEntry entry;
  entry.name = file.name;
  entry.deflated = !data.stored;
  entry.zip64Local = data.size >= zip64Margin;
  entry.mode = data.mode;
  entry.modified = data.modified;
  entry.crc = data.crc;
  entry.compressed = data.bytes.size();
  entry.uncompressed = data.size;
  entry.offset = archive_.position();
  archive_.append(localHeader(entry));
  archive_.append(data.bytes);
  recordPacked(step, entry, result);
  return true;
}

// The header goes first with the sizes unknown and is written again at the end; a
// file that turns out unreadable half-way is cut off again.
bool EntryWriter::writeStreamed(const Step& step, PackResult& result) {
  const FileToPack& file = step.file;
  NewEntry entry;
  entry.name = file.name;
  entry.deflated = true;
  entry.zip64Local = file.size >= zip64Margin;
  entry.offset = archive_.position();
  std::string problem;
  for (bool first = true;; first = false) {
    const PackedPiece piece = pipeline_.nextPiece();
    if (problem.empty() && !piece.readable) problem = piece.problem;
    if (problem.empty()) {
      if (first) {
        entry.mode = piece.mode;
        entry.modified = piece.modified;
        archive_.append(localHeader(entry));
      }
      archive_.append(piece.deflated);
      entry.crc = static_cast<std::uint32_t>(
          crc32_combine(entry.crc, piece.crc, static_cast<z_off_t>(piece.size)));
      entry.uncompressed += piece.size;
      entry.compressed += piece.deflated.size();
    }
    if (piece.last) break;
  }
  if (problem.empty() && !entry.zip64Local &&
      (entry.uncompressed >= zipformat::max32 || entry.compressed >= zipformat::max32)) {
    problem = "it grew past 4 GiB while it was read";
  }
  if (problem.empty() && entry.compressed >= entry.uncompressed) {
    if (Outcome failure = writeStoredInstead(entry)) problem = failure->text();
  } else if (problem.empty()) {
    archive_.overwrite(entry.offset, localHeader(entry));
  }
  if (!problem.empty()) {
    archive_.cutBack(entry.offset);
    result.unread.push_back({file.name, problem});
    return false;
  }
  recordPacked(step, entry, result);
  return true;
}

// Deflating did not make the file smaller: its deflated data gives way to its bytes
// read again, which must be the ones deflated (their size and CRC).
Outcome EntryWriter::writeStoredInstead(NewEntry& entry) {
  archive_.cutBack(entry.offset);
  entry.deflated = false;
  entry.compressed = entry.uncompressed;
  entry.zip64Local = entry.uncompressed >= zip64Margin;
  archive_.append(localHeader(entry));
  const ReadOnlyFile file(hostio::pathIn(filesDirectory_, std::string(entry.name)));
  struct stat info {};
  if (Outcome failure = file.check(info)) return failure;
  ByteBuffer chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(storedChunk, entry.uncompressed)));
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < entry.uncompressed;) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), entry.uncompressed - done));
    int error = 0;
    const std::size_t n = hostio::readAt(file.fd(), chunk.data(), wanted, done, error);
    if (error != 0) return systemFailure({}, error);
    if (n < wanted) return Failure{"it shrank while it was read"};
    const std::span<const unsigned char> bytes(chunk.data(), n);
    crc = static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
    archive_.append(bytes);
    done += bytes.size();
  }
  if (crc != entry.crc) return Failure{"it changed while it was read"};
  return std::nullopt;
}

}  // namespace pkzip
