#pragma once
// Finds, before an update is written, the files that their old entry already holds
// as they are now, so that the entry is kept byte for byte instead of the file
// being deflated again. An entry holds its file when its name is the file's, its
// size, DOS time and mode are the file's, it is stored or deflated without
// encryption, its local header agrees with its central record, and the CRC-32 of
// the file's data read now is its CRC: a file whose
// data changed while its size and time did not is deflated anew. A file that
// cannot be read for the check is left to be packed, which says why it cannot be.
// The files are read on the machine's cores while the steps go through in their
// order, a bounded window of steps at a time.

#include <cstdint>
#include <string>

#include "pkzip/EntryPlan.h"
#include "pkzip/Failure.h"
#include "pkzip/OldArchive.h"

namespace pkzip {

// Replaces plan.steps by steps in which each file its old entry holds keeps that
// entry (Step::unchanged) and is no longer counted in plan.files and
// plan.fileBytes. filesDirectory: where the files are. Result: a list that could
// not be read or kept (the plan is then as it was), or nothing.
Outcome keepUnchanged(EntryPlan& plan, const OldArchive& old, const std::string& filesDirectory);

}  // namespace pkzip
