/*
 * Gathers directory records in memory and spills them in order to an unnamed file, which writeTo
 * copies ahead of what is still pending.
 */
#include "pkzip/DirectorySpill.h"

#include "hostio/ReadWrite.h"
#include "pkzip/UnnamedFile.h"

namespace pkzip {

namespace {

constexpr std::size_t heldInMemory = 1u << 20;
constexpr std::size_t spillChunk = 256u << 10;

}  // namespace

DirectorySpill::DirectorySpill(std::string directory) : directory_(std::move(directory)) {}

void DirectorySpill::settle() {
  // The first spill takes over a megabyte; size() then stays above the limit, so later ones go out
  // from 256 KiB on.
  if (pending_.size() >= spillChunk && size() > heldInMemory) spill();
}

void DirectorySpill::spill() {
  if (error_ != 0 || pending_.empty()) return;
  if (!fd_.valid() && !(fd_ = unnamedFile(directory_, error_)).valid()) return;
  if ((error_ = hostio::writeAll(fd_.get(), pending_.data(), pending_.size())) != 0) return;
  spilled_ += pending_.size();
  pending_.clear();
}

void DirectorySpill::writeTo(ArchiveWriter& archive) {
  if (fd_.valid()) archive.copyFrom(fd_.get(), 0, spilled_);
  archive.append(pending_);
}

}  // namespace pkzip
