#pragma once
// Code page 437 as the PC's character generator draws it (graphic symbols for
// 0x01-0x1F and 0x7F), mapped to Unicode for a terminal and back for its input.

#include <cstdint>
#include <optional>
#include <string>

#include "pc/Types.h"

namespace pc::host {

// The glyph of byte b; 0x00 is shown as a blank.
char32_t cp437ToUnicode(std::uint8_t b);

// The byte 0x80-0xFF whose glyph is c; none for ASCII, for the symbols of the
// control codes (they would be taken as control keys) and for characters that have
// no glyph in the code page.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);

// Appends c encoded as UTF-8. Pre: c is a Unicode scalar value.
void appendUtf8(std::string& out, char32_t c);

// The glyphs of text as UTF-8.
std::string cp437ToUtf8(BytesView text);

}  // namespace pc::host
