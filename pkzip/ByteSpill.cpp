/*
 * Collects bytes in memory and, past a limit, moves them to an unnamed file; spilled bytes precede
 * the pending ones, and writeTo copies them in that order.
 */
#include "pkzip/ByteSpill.h"

#include "hostio/ReadWrite.h"
#include "pkzip/UnnamedFile.h"

namespace pkzip {

ByteSpill::ByteSpill(std::string directory, std::size_t heldInMemory)
    : directory_(std::move(directory)), heldInMemory_(heldInMemory) {}

void ByteSpill::settle() {
  if (error_ != 0 || pending_.size() < pieceSize || size() <= heldInMemory_) return;
  if (!fd_.valid() && !(fd_ = unnamedFile(directory_, error_)).valid()) return;
  if ((error_ = hostio::writeAll(fd_.get(), pending_.data(), pending_.size())) != 0) return;
  spilled_ += pending_.size();
  // Cleared only after a full write, so size() counts no byte twice.
  pending_.clear();
}

void ByteSpill::writeTo(ArchiveWriter& archive) const {
  if (fd_.valid()) archive.copyFrom(fd_.get(), 0, spilled_);
  archive.append(pending_);
}

}  // namespace pkzip
