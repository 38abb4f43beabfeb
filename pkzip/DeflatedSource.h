#pragma once
// A libzip source for an entry whose data is already deflated (or stored): libzip
// writes it as it is, with the CRC, sizes, time and Unix mode given here.

#include <zip.h>

#include "pkzip/FileDeflater.h"

namespace pkzip {

// Pre: data outlives the source (libzip reads it while the archive is closed).
zip_source_t* deflatedSource(zip_t* archive, const PackedData& data);

}  // namespace pkzip
