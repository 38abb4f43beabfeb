#pragma once
// How the terminal's characters are encoded, and so how the code page 437 glyphs
// are sent and typed characters read: UTF-8 (a UTF-8 locale), the locale's own
// single-byte character set (each glyph as the character of that set that shows it,
// or the closest ASCII), plain ASCII (the C locale, where bytes 0x80-0xFF typed are
// Meta keys), or raw code page 437 for a terminal that speaks it (KVDOS_CHARSET=cp437).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pc::host {

class TerminalCharset {
 public:
  enum class Kind { Utf8, Cp437, Ascii, Locale };

  // UTF-8, as the programs have always drawn.
  static TerminalCharset utf8();
  // From KVDOS_CHARSET ("cp437": raw code page 437) or else the locale's character
  // set (LC_ALL, LC_CTYPE, LANG), without changing the process's locale.
  static TerminalCharset fromEnvironment();
  // For the character set codeset (as nl_langinfo(CODESET) names it); "cp437" for
  // raw code page 437.
  static TerminalCharset named(const std::string& codeset);

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // The bytes that show the glyph of byte b: one character cell.
  const std::string& glyph(std::uint8_t b) const { return glyphs_[b]; }
  // The code page 437 byte of a typed byte 0x80-0xFF, where it is a character of
  // this set; nullopt where it is not (UTF-8 is decoded elsewhere; ASCII has none).
  std::optional<std::uint8_t> typed(std::uint8_t b) const { return typed_[b]; }

 private:
  TerminalCharset(Kind kind, std::string name);

  Kind kind_;
  std::string name_;
  std::array<std::string, 256> glyphs_;
  std::array<std::optional<std::uint8_t>, 256> typed_;
};

// The closest printable ASCII character to a code page 437 glyph (a letter without
// its accent, '-', '|' or '+' for line drawing, '#' for blocks), for a terminal
// whose character set lacks it.
char closestAscii(std::uint8_t b);

}  // namespace pc::host
