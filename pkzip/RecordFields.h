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

// Records that begin with two numbers (u64), in the order of the first, then of the
// second.
inline bool lessByLeadingNumbers(std::string_view a, std::string_view b) {
  FieldReader x(a);
  FieldReader y(b);
  const std::uint64_t firstA = x.u64();
  const std::uint64_t firstB = y.u64();
  if (firstA != firstB) return firstA < firstB;
  return x.u64() < y.u64();
}

}  // namespace pkzip
