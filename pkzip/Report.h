#pragma once
// The archiver's output lines: at most 79 columns each, so that none wraps on an
// 80-column screen, with counts in the singular or plural as they need.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pkzip/PackProgress.h"

namespace pkzip {

constexpr std::size_t lineWidth = 79;

// The share of size that packing saved, in whole percent rounded down: negative
// when the entry grew, never more than was saved. 0 for an empty file.
int percentSaved(std::uint64_t size, std::uint64_t packedSize);

// "1 file", "2 files".
std::string counted(std::uint64_t count, const std::string& one, const std::string& many);

// text as lines of at most width columns, broken at spaces (a word longer than a
// line is cut); lines after the first are indented by two spaces.
std::vector<std::string> fitLines(const std::string& text, std::size_t width = lineWidth);

// "  packing  NAME: 7890 -> 1234 bytes (84% saved)", with a name too long for the
// line shortened in its middle to "...".
std::string fileLine(const std::string& verb, const std::string& name, std::uint64_t size,
                     std::uint64_t packedSize);

// Writes text to out as fitted lines, each with its line end.
void writeLines(std::FILE* out, const std::string& text);

// Each file's line written to out as soon as it is packed ("packing " or
// "updating"), and out flushed whenever the packing waits for its work, so that a
// long run shows how far it is.
class ProgressLines : public PackProgress {
 public:
  explicit ProgressLines(std::FILE* out) : out_(out) {}
  void packed(const PackedFile& file) override;
  void waiting() override;

 private:
  std::FILE* out_;
};

}  // namespace pkzip
