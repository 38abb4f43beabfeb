#pragma once
// The fields of the work lists' records: fixed-width little-endian numbers and,
// last, a text that runs to the record's end (the reader's rest()).

#include <cstdint>
#include <string>
#include <string_view>

#include "pkzip/LittleEndian.h"

namespace pkzip {

using FieldWriter = LittleEndianWriter<std::string>;
using FieldReader = LittleEndianReader;

}  // namespace pkzip
