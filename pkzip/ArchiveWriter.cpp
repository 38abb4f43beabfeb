#include "pkzip/ArchiveWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "contract/Expects.h"
#include "hostio/ReadWrite.h"

namespace pkzip {

namespace {

constexpr std::size_t bufferSize = 1 << 20;
// The writing to the disk is started for this much at a time.
constexpr std::uint64_t writeBackStep = 8u << 20;
// Copies up to this size are read into the buffer, larger ones made by the kernel.
constexpr std::uint64_t bufferedCopy = 256u << 10;

}  // namespace

ArchiveWriter::ArchiveWriter(int fd, bool writeBack) : fd_(fd), writeBack_(writeBack) {
  buffer_.reserve(bufferSize);
}

// Only started: the disk writes while the rest of the archive is made. Where the
// file system cannot, the flush at the end does it all.
void ArchiveWriter::startWriteBack() {
  if (!writeBack_ || written_ < startedTo_ + writeBackStep) return;
  if (::sync_file_range(fd_, static_cast<off_t>(startedTo_),
                        static_cast<off_t>(written_ - startedTo_), SYNC_FILE_RANGE_WRITE) != 0) {
    writeBack_ = false;
  }
  startedTo_ = written_;
}

void ArchiveWriter::writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t size) {
  if (error_ == 0) error_ = hostio::writeAt(fd_, bytes, size, offset);
}

void ArchiveWriter::writeBuffer() {
  if (buffer_.empty() || error_ != 0) return;
  writeAt(written_, buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
  startWriteBack();
}

void ArchiveWriter::finishCopies() {
  if (!copier_) return;
  const int error = copier_->finish();
  if (error_ == 0) error_ = error;
}

void ArchiveWriter::flush() {
  settle();
  writeBuffer();
  finishCopies();
}

void ArchiveWriter::append(std::span<const unsigned char> bytes) {
  settle();
  if (error_ != 0) return;
  if (buffer_.size() + bytes.size() > bufferSize) writeBuffer();
  if (bytes.size() >= bufferSize) {  // large data goes straight to the file
    writeAt(written_, bytes.data(), bytes.size());
    written_ += bytes.size();
    startWriteBack();
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::overwrite(std::uint64_t offset, std::span<const unsigned char> bytes) {
  KV_EXPECTS(offset <= position() && bytes.size() <= position() - offset);
  settle();
  if (error_ != 0) return;
  std::size_t inFile = 0;
  if (offset < written_) {
    inFile = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), written_ - offset));
    writeAt(offset, bytes.data(), inFile);
  }
  if (inFile < bytes.size()) {
    std::memcpy(buffer_.data() + (offset + inFile - written_), bytes.data() + inFile,
                bytes.size() - inFile);
  }
}

void ArchiveWriter::cutBack(std::uint64_t offset) {
  KV_EXPECTS(offset <= position());
  settle();
  if (error_ != 0) return;
  if (offset >= written_) {
    buffer_.resize(static_cast<std::size_t>(offset - written_));
    return;
  }
  buffer_.clear();
  finishCopies();  // none may land past the cut after it
  if (error_ == 0 && ::ftruncate(fd_, static_cast<off_t>(offset)) != 0) error_ = errno;
  written_ = offset;
}

// A few bytes go through the buffer: a copy in the kernel costs more than they do.
void ArchiveWriter::bufferCopy(int from, std::uint64_t offset, std::size_t length) {
  if (buffer_.size() + length > bufferSize) writeBuffer();
  if (error_ != 0) return;
  const std::size_t start = buffer_.size();
  buffer_.resize(start + length);
  int error = 0;
  if (hostio::readAt(from, buffer_.data() + start, length, offset, error) < length) {
    error_ = error != 0 ? error : EIO;  // the old archive ended early: it changed meanwhile
    buffer_.resize(start);
  }
}

// Kept entries come mostly in long runs, one after another in the old archive as
// in the new one: a run is copied in steps of writeBackStep, each made as soon as
// the run reaches it, so that the writing goes on while the entries after it are
// still being decided.
void ArchiveWriter::copyFrom(int from, std::uint64_t offset, std::uint64_t length) {
  if (error_ != 0) return;
  if (pending_.length > 0 && from == pending_.from && offset == pending_.offset + pending_.length) {
    pending_.length += length;
  } else {
    settle();
    pending_ = {from, offset, length};
  }
  if (pending_.length >= writeBackStep) settle();
}

void ArchiveWriter::settle() {
  if (pending_.length == 0) return;
  const Copy copy = pending_;
  pending_ = {};
  if (error_ == 0) copyNow(copy);
}

// A long copy is made by the copier's thread, at the place it has in the file
// now; the writing goes on after it meanwhile.
void ArchiveWriter::copyNow(const Copy& copy) {
  if (copy.length <= bufferedCopy) {
    bufferCopy(copy.from, copy.offset, static_cast<std::size_t>(copy.length));
    return;
  }
  writeBuffer();
  if (error_ != 0) return;
  if (!copier_) copier_ = std::make_unique<RangeCopier>(fd_, writeBack_ ? writeBackStep : 0);
  copier_->copy(copy.from, copy.offset, written_, copy.length);
  written_ += copy.length;
  startedTo_ = written_;  // the copier starts the writing of what it copies
}

}  // namespace pkzip
