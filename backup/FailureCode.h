#pragma once
// The wizard's failure numbers and their report texts.

#include <cstdint>
#include <string_view>

namespace backup {

// Ordinary failures are 1-255 (full report, prompt); system failures 0x9800 and up
// (short report, no prompt).
using FailureCode = std::uint16_t;

namespace failure {
constexpr FailureCode illegalFunctionCall = 5;
constexpr FailureCode outOfMemory = 7;
constexpr FailureCode deviceTimeout = 24;
constexpr FailureCode deviceFault = 25;
constexpr FailureCode outOfPaper = 27;
constexpr FailureCode deviceIoError = 57;
constexpr FailureCode inputPastEnd = 62;
constexpr FailureCode deviceUnavailable = 68;
constexpr FailureCode permissionDenied = 70;
constexpr FailureCode diskNotReady = 71;
constexpr FailureCode diskMediaError = 72;
constexpr FailureCode requiresDos210 = 0x9800;
constexpr FailureCode memoryArenaError = 0x9803;
constexpr FailureCode farHeapCorrupt = 0x9804;
}  // namespace failure

constexpr bool isSystemFailure(FailureCode code) {
  return code >= 0x9800;
}

// The report text of a failure; an unknown number gives "Unprintable error".
std::string_view failureText(FailureCode code);

}  // namespace backup
