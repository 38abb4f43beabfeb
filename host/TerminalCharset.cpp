#include "host/TerminalCharset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

#include "host/Cp437.h"

namespace pc::host {

namespace {

// Printable ASCII for 0x80-0xFF, in code page order: the letters without accents,
// the signs as near as ASCII has them, line drawing as - | +, blocks as #.
constexpr std::string_view upperHalf =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 0x80-0x9F
    "aiounNao?++24!<>###|++++++|+++++"   // 0xA0-0xBF
    "++++-++++++++=+++++++++++++#####"   // 0xC0-0xDF
    "aBGpSsmtFTOd8fen=+><||/=o..Vn2# ";  // 0xE0-0xFF
// And for the symbols of the control codes 0x00-0x1F.
constexpr std::string_view controlSymbols = " @@ooooo.oO!?Jj*><|!PS#|^v><L-^v";

// Converts UTF-32 text to codeset with iconv; nullopt when it cannot.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<std::string> convert(std::string input) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (::iconv(handle_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        ::iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(out - buffer));
  }

 private:
  iconv_t handle_;
};

std::string utf32(char32_t c) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(c >> (8 * i));
  return bytes;
}

// The locale's character set, as nl_langinfo names it, without setting the locale.
std::string localeCodeset() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

}  // namespace

char closestAscii(std::uint8_t b) {
  if (b >= 0x80) return upperHalf[b - 0x80];
  if (b < 0x20) return controlSymbols[b];
  return b == 0x7F ? '^' : static_cast<char>(b);
}

TerminalCharset::TerminalCharset(Kind kind, std::string name)
    : kind_(kind), name_(std::move(name)) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    switch (kind_) {
      case Kind::Utf8:
        appendUtf8(glyphs_[byte], cp437ToUnicode(byte));
        break;
      case Kind::Cp437:
        // Printable bytes go as they are; the symbols of the control codes cannot,
        // since the terminal would act on them.
        glyphs_[byte] = b >= 0x20 && b != 0x7F ? std::string(1, static_cast<char>(b))
                                               : std::string(1, closestAscii(byte));
        if (b >= 0x80) typed_[byte] = byte;
        break;
      default:
        glyphs_[byte] = std::string(1, closestAscii(byte));
        break;
    }
  }
  if (kind_ != Kind::Locale) return;
  // Each glyph as the one character of the locale's set that shows it, where it has
  // one; typed bytes back through the same set.
  Converter out(name_, "UTF-32LE");
  Converter in("UTF-32LE", name_);
  for (int b = 0x20; b < 256 && out.ok(); ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto shown = out.convert(utf32(cp437ToUnicode(byte)));
    if (shown && shown->size() == 1 && static_cast<std::uint8_t>((*shown)[0]) >= 0x20) {
      glyphs_[byte] = *shown;
    }
  }
  for (int b = 0x80; b < 256 && in.ok(); ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto unicode = in.convert(std::string(1, static_cast<char>(b)));
    if (!unicode || unicode->size() != 4) continue;
    char32_t c = 0;
    for (int i = 3; i >= 0; --i) {
      c = (c << 8) | static_cast<std::uint8_t>((*unicode)[static_cast<std::size_t>(i)]);
    }
    typed_[byte] = unicodeToCp437(c);
  }
}

TerminalCharset TerminalCharset::utf8() {
  return TerminalCharset(Kind::Utf8, "UTF-8");
}

TerminalCharset TerminalCharset::named(const std::string& codeset) {
  if (codeset == "cp437") return TerminalCharset(Kind::Cp437, codeset);
  if (codeset == "UTF-8") return utf8();
  if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
    return TerminalCharset(Kind::Ascii, codeset);
  return TerminalCharset(Kind::Locale, codeset);
}

TerminalCharset TerminalCharset::fromEnvironment() {
  const char* asked = std::getenv("KVDOS_CHARSET");
  if (asked != nullptr && std::string_view(asked) == "cp437") return named("cp437");
  return named(localeCodeset());
}

}  // namespace pc::host
