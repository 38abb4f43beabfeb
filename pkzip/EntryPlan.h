#pragma once
// The entries of the new archive in their order: each old entry whose name no file
// replaces is kept where it stood, a file replacing entries of its name takes the
// place of the first of them, and the other files follow. Names compare as DOS
// compares them (ignoring case); a name the old archive holds more than once is
// there once afterwards, and named. The plan is made by sorting lists kept in
// bounded memory, so that it costs the same memory for any number of entries.

#include <cstdint>
#include <functional>
#include <string>

#include "pkzip/Failure.h"
#include "pkzip/OldEntry.h"
#include "pkzip/RecordSorter.h"
#include "pkzip/RecordSpill.h"

namespace pkzip {

struct EntryPlan {
  // workDirectory: where the lists may go past their memory (the archive's own).
  explicit EntryPlan(const std::string& workDirectory);

  RecordSpill steps;            // encoded Steps (pkzip/WorkRecords.h), in order
  std::uint64_t files = 0;      // the steps that pack a file
  std::uint64_t fileBytes = 0;  // those files' listed sizes
  RecordSorter duplicates;      // encoded Duplicates, by name
};

// The entries of the archive that is there: each handed to the sink with its name,
// in any order. Result: what does not add up in them, as OldArchive::readEntries
// says it; nothing when all does.
using OldEntries = std::function<Outcome(const OldEntrySink& sink)>;

// old: the old archive's entries, read once here; empty when there is none. files:
// the encoded files to pack, by name; read once. Result: what does not add up in
// the old entries, as old said it, or a list that could not be kept; nothing when
// planned.
Outcome planEntries(const OldEntries& old, RecordSorter& files, EntryPlan& plan);

}  // namespace pkzip
