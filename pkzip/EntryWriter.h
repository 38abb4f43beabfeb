#pragma once
// Writes the planned entries into the new archive, front to back: kept entries
// copied byte for byte from the old archive, files as the deflate pipeline hands
// them over, and each entry's central record into the directory spill. A file
// whose old entry holds it as it is now is that entry, kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pkzip/ArchiveWriter.h"
#include "pkzip/ByteSpill.h"
#include "pkzip/DeflatePipeline.h"
#include "pkzip/EntryRecords.h"
#include "pkzip/Failure.h"
#include "pkzip/OldArchive.h"
#include "pkzip/PackProgress.h"
#include "pkzip/PackResult.h"
#include "pkzip/RecordSpill.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

class EntryWriter {
 public:
  // Pre: the pipeline deflates the plan's files (in filesDirectory) in the order of
  // its steps.
  // progress, when given, is told of each file packed as soon as it is written.
  // unchanged: whether the step at a place in the steps (0 the first) is a file its
  // old entry holds as it is now, which keeps that entry; the pipeline then does not
  // give that file.
  using Unchanged = std::function<bool(std::uint64_t sequence, const Step& step)>;
  EntryWriter(ArchiveWriter& archive, ByteSpill& directory, const OldArchive* old,
              const std::string& filesDirectory, DeflatePipeline& pipeline, Unchanged unchanged,
              PackProgress* progress = nullptr);

  // Writes every step (encoded Steps); what was packed, left out and written goes
  // into result. Result: an old entry that could not be kept, or nothing; a write
  // that failed stops the steps and is kept in the archive writer or the directory,
  // a read of the steps that failed in the reader.
  Outcome write(RecordSpill::Reader& steps, PackResult& result);

 private:
  Outcome keep(const OldEntry& old);
  bool writeWhole(const Step& step, const PackedData& data, PackResult& result);
  bool writeStreamed(const Step& step, PackResult& result);
  Outcome writeStoredInstead(NewEntry& entry);
  void recordPacked(const Step& step, const NewEntry& entry, PackResult& result);
  void recordKept(const Step& step, PackResult& result);

  ArchiveWriter& archive_;
  ByteSpill& directory_;
  const OldArchive* old_;
  const std::string& filesDirectory_;
  DeflatePipeline& pipeline_;
  Unchanged unchanged_;
  PackProgress* progress_;
  std::vector<unsigned char> record_;      // a kept entry's central record
  OldArchive::RecordsAhead recordsAhead_;  // kept entries come in the directory's order
};

}  // namespace pkzip
