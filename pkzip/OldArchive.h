#pragma once
// An existing archive, read to be updated: its end records and its central
// directory, every record checked against the bytes that hold it, and where each
// entry's local record (header, data, data descriptor) lies, so that an entry can
// be copied byte for byte. An archive whose records do not add up is refused. The
// directory is read a record at a time, never held whole.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/Fd.h"
#include "pkzip/Failure.h"
#include "pkzip/OldEntry.h"
#include "pkzip/RecordSorter.h"

namespace pkzip {

class OldArchive {
 public:
  // Opens the archive at path and reads its end records; ok() tells whether it
  // could be.
  explicit OldArchive(const std::string& path);
  ~OldArchive();
  OldArchive(const OldArchive&) = delete;
  OldArchive& operator=(const OldArchive&) = delete;

  bool ok() const { return !failure_; }
  // Why it cannot be read: "cannot read the archive that is there", with what is
  // damaged or the system's error. Every failure below says it so too.
  const Outcome& failure() const { return failure_; }

  int fd() const { return fd_.get(); }
  // Reads the directory a record at a time, checks every record and hands each
  // entry over with its name, in the order of their local records in the file;
  // the list that orders them is kept in workDirectory past its memory. Result:
  // what does not add up, or nothing when all does.
  using EntrySink = OldEntrySink;
  Outcome readEntries(const std::string& workDirectory, const EntrySink& sink);
  // The entries, once read.
  std::uint64_t entryCount() const { return entryCount_; }
  // The directory's bytes read ahead for one reader of records (a thread of its
  // own), which asks for them mostly in the directory's order.
  struct RecordsAhead {
    std::vector<unsigned char> bytes;
    std::uint64_t start = 0;  // the place in the directory of bytes[0]
  };
  // An entry's central record, read from the archive: through ahead when given,
  // which then holds the directory's next bytes for the records after it.
  Outcome readRecord(const OldEntry& entry, std::vector<unsigned char>& record,
                     RecordsAhead* ahead = nullptr) const;
  // The bytes before the first entry (a self-extractor's code, say): kept as they
  // are. Known once the entries are read.
  std::uint64_t preamble() const { return preamble_; }
  const std::vector<unsigned char>& comment() const { return comment_; }

 private:
  struct End;
  struct Sizes;
  Outcome readEnd();
  Outcome readZip64End();
  Outcome walkDirectory(RecordSorter& byPlace);
  Outcome placeLocalRecords(RecordSorter& byPlace, const EntrySink& sink);
  Outcome measureLocalRecord(OldEntry& entry, const Sizes& sizes, std::string_view name,
                             std::uint64_t limit);
  // Reads n bytes at offset; the archive's end before them is a failure too.
  Outcome readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const;

  hostio::Fd fd_;
  std::uint64_t size_ = 0;
  Outcome failure_;
  std::unique_ptr<End> end_;
  std::uint64_t entryCount_ = 0;
  std::uint64_t preamble_ = 0;
  std::vector<unsigned char> comment_;
};

}  // namespace pkzip
