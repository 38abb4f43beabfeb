/*
 * Stores each record as a four-byte little-endian length and then its bytes, in one stream whose
 * positions run on from the file into the memory still held. A reader keeps its own position and
 * buffer, and picks the source by comparing that position with spilled().
 */
#include "pkzip/RecordSpill.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostio/ReadWrite.h"
#include "pkzip/LittleEndian.h"

namespace pkzip {

namespace {

constexpr std::size_t lengthSize = 4;

}  // namespace

RecordSpill::RecordSpill(std::string directory, std::size_t heldInMemory)
    : bytes_(std::move(directory), heldInMemory) {}

void RecordSpill::append(std::string_view record) {
  ++count_;
  // After a failed write the record is dropped, though count_ has already counted it.
  if (bytes_.error() != 0) return;
  std::vector<unsigned char>& pending = bytes_.pending();
  LittleEndianWriter(pending).u32(record.size()).text(record);
  bytes_.settle();
}

// The end is held to what is written now, so the default limit means the whole list.
RecordSpill::Reader::Reader(const RecordSpill& spill, std::uint64_t from, std::uint64_t to,
                            std::size_t buffer)
    : bytes_(&spill.bytes_), at_(from), end_(std::min(to, spill.position())), buffer_(buffer) {}

bool RecordSpill::Reader::next(std::string& record) {
  // at_ runs ahead of the records handed out by what is buffered, so the end needs both the range
  // and the buffer used up.
  if (error_ != 0 || (at_ >= end_ && bufferAt_ == bufferEnd_)) return false;
  unsigned char prefix[lengthSize];
  if (!take(reinterpret_cast<char*>(prefix), lengthSize)) return false;
  record.resize(LittleEndianReader(prefix).u32());
  return take(record.data(), record.size());
}

// The next n bytes of the list: from the buffer filled from the file, then from
// the records still in memory.
bool RecordSpill::Reader::take(char* out, std::size_t n) {
  while (n > 0) {
    if (bufferAt_ < bufferEnd_) {
      const std::size_t part = std::min(n, bufferEnd_ - bufferAt_);
      std::memcpy(out, buffer_.data() + bufferAt_, part);
      bufferAt_ += part;
      out += part;
      n -= part;
      continue;
    }
    if (at_ >= end_) {
      error_ = EIO;  // a record cut off: the list was not what was written
      return false;
    }
    if (at_ >= bytes_->spilled()) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
      std::memcpy(out, bytes_->held().data() + (at_ - bytes_->spilled()), part);
      at_ += part;
      out += part;
      n -= part;
      continue;
    }
    // A read stops where the file's part ends: with 10000 bytes spilled, at_ 8192 and a 4096-byte
    // buffer it asks for 1808, and the rest comes from memory.
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer_.size(), std::min(end_, bytes_->spilled()) - at_));
    int error = 0;
    const std::size_t got = hostio::readAt(bytes_->fd(), buffer_.data(), wanted, at_, error);
    if (got == 0) {
      error_ = error != 0 ? error : EIO;
      return false;
    }
    // A short read is enough, as the loop asks again from here.
    at_ += got;
    bufferAt_ = 0;
    bufferEnd_ = got;
  }
  return true;
}

}  // namespace pkzip
