/*
 * Maps a failure number to its report text by searching a small constant table; the views returned
 * point to string literals and stay valid for the whole run.
 */
#include "backup/FailureCode.h"

#include <array>
#include <utility>

namespace backup {

std::string_view failureText(FailureCode code) {
  // The size must match the number of entries: a spare one would be zero-filled and give code 0 an
  // empty text instead of the fallback.
  static constexpr std::array<std::pair<FailureCode, std::string_view>, 14> texts = {{
      {failure::illegalFunctionCall, "Illegal function call"},
      {failure::outOfMemory, "Out of memory"},
      {failure::deviceTimeout, "Device timeout"},
      {failure::deviceFault, "Device fault"},
      {failure::outOfPaper, "Out of paper"},
      {failure::deviceIoError, "Device I/O error"},
      {failure::inputPastEnd, "Input past end of file"},
      {failure::deviceUnavailable, "Device unavailable"},
      {failure::permissionDenied, "Permission denied"},
      {failure::diskNotReady, "Disk not ready"},
      {failure::diskMediaError, "Disk-media error"},
      {failure::requiresDos210, "Requires DOS 2.10 or later"},
      {failure::memoryArenaError, "DOS memory-arena error"},
      {failure::farHeapCorrupt, "Far heap corrupt"},
  }};
  for (const auto& [number, text] : texts) {
    if (number == code) return text;
  }
  return "Unprintable error";
}

}  // namespace backup
