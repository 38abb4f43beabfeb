#pragma once
// What a packing tells while it goes on: each file as soon as its entry is in the
// archive, in the archive's order, and each moment the writer is about to wait for
// the work, when what was told is best shown.

#include "pkzip/WorkRecords.h"

namespace pkzip {

class PackProgress {
 public:
  virtual ~PackProgress() = default;
  virtual void packed(const PackedFile& file) = 0;
  virtual void waiting() = 0;
};

}  // namespace pkzip
