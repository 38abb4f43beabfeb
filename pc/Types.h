#pragma once
// Basic value types shared by the machine interface and the programs.

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Code page 437 text: one unsigned byte per character, never UTF-8.
using Bytes = std::string;
using BytesView = std::string_view;

inline std::uint8_t byteAt(BytesView s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// A screen position; rows and columns count from 1, (1, 1) is the top-left cell.
struct Position {
  int row = 1;
  int column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// PC text attribute: foreground bits 0-3, background bits 4-6, blink bit 7.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int foreground, int background, bool blink) {
  return static_cast<Attribute>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                (blink ? 0x80 : 0));
}

// One cell of text video memory.
struct Cell {
  std::uint8_t character = ' ';
  Attribute attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// DOS error numbers as the system reports them.
namespace dosError {
constexpr std::uint16_t none = 0;
constexpr std::uint16_t invalidFunction = 1;
constexpr std::uint16_t fileNotFound = 2;
constexpr std::uint16_t pathNotFound = 3;
constexpr std::uint16_t tooManyOpenFiles = 4;
constexpr std::uint16_t accessDenied = 5;
constexpr std::uint16_t invalidHandle = 6;
constexpr std::uint16_t arenaTrashed = 7;
constexpr std::uint16_t notEnoughMemory = 8;
constexpr std::uint16_t invalidBlock = 9;
constexpr std::uint16_t badFormat = 11;
constexpr std::uint16_t invalidDrive = 15;
constexpr std::uint16_t driveNotReady = 21;
constexpr std::uint16_t writeFault = 29;
constexpr std::uint16_t readFault = 30;
constexpr std::uint16_t sharingViolation = 0x20;
constexpr std::uint16_t lockViolation = 0x21;
constexpr std::uint16_t failedOnCritical = 83;  // the critical-error handler answered "fail"
// A critical error's extended error number is this plus its code (criticalCode).
constexpr std::uint16_t criticalBase = 19;
}  // namespace dosError

// The codes DOS hands its critical-error handler (CriticalError::code).
namespace criticalCode {
constexpr std::uint8_t writeProtected = 0x00;
constexpr std::uint8_t unknownUnit = 0x01;
constexpr std::uint8_t notReady = 0x02;
constexpr std::uint8_t unknownMedium = 0x07;
constexpr std::uint8_t outOfPaper = 0x09;
constexpr std::uint8_t writeFault = 0x0A;
constexpr std::uint8_t readFault = 0x0B;
constexpr std::uint8_t generalFailure = 0x0C;
}  // namespace criticalCode

}  // namespace pc
