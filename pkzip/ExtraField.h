#pragma once
// The extra field of a ZIP record: blocks of an id, a length and that many bytes.
// Their lengths are checked against the field before any block is used. The ZIP64
// block holds the values of the record's fields that are at their largest.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pkzip/ZipFormat.h"

namespace pkzip::zipformat {

struct ExtraBlock {
  std::uint16_t id = 0;
  std::span<const unsigned char> data;
};

// The blocks of an extra field; nullopt when their lengths do not add up to it.
std::optional<std::vector<ExtraBlock>> extraBlocks(std::span<const unsigned char> extra);
void appendExtraBlock(std::vector<unsigned char>& out, const ExtraBlock& block);

// The ZIP64 block's values, in the format's order; each there when its record's
// field is at its largest.
struct Zip64Extra {
  std::optional<std::uint64_t> uncompressed;
  std::optional<std::uint64_t> compressed;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint32_t> disk;

  // Which values a record's block holds.
  struct Wanted {
    bool uncompressed = false;
    bool compressed = false;
    bool offset = false;
    bool disk = false;
  };
  // From the first ZIP64 block of blocks: wrongSignature when there is none, tooShort
  // when it ends before the values wanted. Nothing wanted needs no block.
  static Parsed<Zip64Extra> parse(const std::vector<ExtraBlock>& blocks, Wanted wanted);
  bool empty() const { return !uncompressed && !compressed && !offset && !disk; }
  std::size_t size() const;  // of the block, with its id and length; 0 when empty
  // Appends the block; nothing when it holds no value.
  void append(std::vector<unsigned char>& out) const;

  friend bool operator==(const Zip64Extra&, const Zip64Extra&) = default;
};

}  // namespace pkzip::zipformat
