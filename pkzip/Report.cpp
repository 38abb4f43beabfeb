#include "pkzip/Report.h"

#include <algorithm>
#include <limits>

namespace pkzip {

namespace {

// Whether a cut at position i of text would split a UTF-8 sequence.
bool insideCharacter(const std::string& text, std::size_t i) {
  return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

}  // namespace

// In whole numbers: 100 times any difference of two sizes fits in 128 bits, and
// the result does not depend on how a compiler rounds floating point.
int percentSaved(std::uint64_t size, std::uint64_t packedSize) {
  if (size == 0) return 0;
  __extension__ using Wide = __int128;
  const Wide scaled = (static_cast<Wide>(size) - static_cast<Wide>(packedSize)) * 100;
  const Wide whole = static_cast<Wide>(size);
  Wide percent = scaled / whole;
  if (scaled % whole != 0 && scaled < 0) --percent;  // rounded down, not toward zero
  return static_cast<int>(std::max<Wide>(percent, std::numeric_limits<int>::min()));
}

std::string counted(std::uint64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> fitLines(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  std::string line;  // the start of the line being made: nothing, then the indent
  for (;;) {
    const std::size_t room = width - line.size();
    if (rest.size() <= room) {
      lines.push_back(line + rest);
      return lines;
    }
    // At the last space that leaves something on this line, else cut the word.
    const std::size_t start = std::min(rest.find_first_not_of(' '), rest.size());
    std::size_t cut = rest.rfind(' ', room);
    const bool atSpace = cut != std::string::npos && cut > start;
    if (!atSpace) {
      cut = room;
      while (cut > 1 && insideCharacter(rest, cut)) --cut;
    }
    std::string head = rest.substr(0, cut);
    head.erase(head.find_last_not_of(' ') + 1);
    lines.push_back(line + head);
    rest.erase(0, cut);
    rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.empty()) return lines;
    line = "  ";
  }
}

std::string fileLine(const std::string& verb, const std::string& name, std::uint64_t size,
                     std::uint64_t packedSize) {
  const std::string head = "  " + verb + " ";
  const std::string tail = ": " + std::to_string(size) + " -> " + std::to_string(packedSize) +
                           " bytes (" + std::to_string(percentSaved(size, packedSize)) + "% saved)";
  constexpr std::size_t shortest = 9;  // "ABC...XYZ"
  const std::size_t room =
      std::max(shortest, lineWidth - std::min(lineWidth, head.size() + tail.size()));
  if (name.size() <= room) return head + name + tail;
  std::size_t front = (room - 3) / 2;
  std::size_t back = name.size() - (room - 3 - front);
  while (front > 0 && insideCharacter(name, front)) --front;
  while (back < name.size() && insideCharacter(name, back)) ++back;
  return head + name.substr(0, front) + "..." + name.substr(back) + tail;
}

void writeLines(std::FILE* out, const std::string& text) {
  for (const std::string& line : fitLines(text)) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  }
}

void ProgressLines::packed(const PackedFile& file) {
  writeLines(out_, fileLine(file.replaced ? "updating" : "packing ", file.name, file.size,
                            file.packedSize));
}

void ProgressLines::waiting() {
  std::fflush(out_);
}

}  // namespace pkzip
