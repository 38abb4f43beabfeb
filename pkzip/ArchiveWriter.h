#pragma once
// Writes the new archive into its temporary file front to back through a buffer,
// with room to go back: a header written before its entry's sizes were known is
// overwritten, an entry given up is cut off again. Kept entries of the old archive
// are copied file to file (small ones through the buffer), each run of entries that
// lie one after another there in one copy, the long ones on a thread of their own
// while the writing goes on after them. A file that is flushed at the end goes to
// the disk while it is written. Every failure is kept as the first error number;
// later calls then do nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pkzip/RangeCopier.h"

namespace pkzip {

class ArchiveWriter {
 public:
  // writeBack: the file is to be flushed to the disk at the end; its writing to
  // the disk is started as it is written, so that the flush finds little left.
  explicit ArchiveWriter(int fd, bool writeBack = false);

  std::uint64_t position() const { return written_ + buffer_.size() + pending_.length; }
  void append(std::span<const unsigned char> bytes);
  // Overwrites bytes written before at offset. Pre: offset + size <= position().
  void overwrite(std::uint64_t offset, std::span<const unsigned char> bytes);
  // Drops everything from offset on. Pre: offset <= position().
  void cutBack(std::uint64_t offset);
  // Appends length bytes of the file from at offset. The copy may wait for the next
  // one, to be made with it when it goes on where this one ends, and is made by the
  // next flush() at the latest: from stays open until then.
  void copyFrom(int from, std::uint64_t offset, std::uint64_t length);
  // Writes out what is buffered and waits for the copies.
  void flush();
  int error() const { return error_; }

 private:
  struct Copy {
    int from = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  void writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t size);
  void writeBuffer();
  // Waits for the copies on the copier's thread, keeping their error.
  void finishCopies();
  // Makes the copy that waits, if any.
  void settle();
  void copyNow(const Copy& copy);
  void startWriteBack();
  void bufferCopy(int from, std::uint64_t offset, std::size_t length);

  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;  // bytes in the file, before the buffer's
  bool writeBack_;
  std::uint64_t startedTo_ = 0;  // the bytes whose writing to the disk has been started
  std::vector<unsigned char> buffer_;
  Copy pending_;                         // comes after the buffer's bytes
  std::unique_ptr<RangeCopier> copier_;  // made at the first long copy
};

}  // namespace pkzip
