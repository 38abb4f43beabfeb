/*
 * Builds an update result's two spillable lists.
 */
#include "pkzip/PackResult.h"

#include "pkzip/WorkRecords.h"

namespace pkzip {

// Each list gets listMemory for itself; only duplicates is sorted.
PackResult::PackResult(const std::string& workDirectory)
    : packed(workDirectory, listMemory), duplicates(workDirectory, listMemory, duplicateNameLess) {}

}  // namespace pkzip
