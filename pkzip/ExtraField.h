#pragma once
// The extra field of a ZIP record: blocks of an id, a length and that many bytes.
// Their lengths are checked against the field before any block is used.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pkzip {

struct ExtraBlock {
  std::uint16_t id = 0;
  std::span<const unsigned char> data;
};

// The blocks of an extra field; nullopt when their lengths do not add up to it.
std::optional<std::vector<ExtraBlock>> extraBlocks(std::span<const unsigned char> extra);

// A central record's values, with those that its ZIP64 block holds read from it.
struct RecordValues {
  std::uint64_t uncompressed = 0;
  std::uint64_t compressed = 0;
  std::uint64_t offset = 0;
  std::uint32_t disk = 0;
};

// Fills each value whose record field is at its largest from the ZIP64 block, in
// the format's order (uncompressed, compressed, offset, disk); false when the block
// is missing or too short for them.
bool readZip64(const std::vector<ExtraBlock>& blocks, RecordValues& values, bool uncompressed,
               bool compressed, bool offset, bool disk);

// Appends a ZIP64 block holding fields (each 8 bytes); nothing when there are none.
void appendZip64Block(std::vector<unsigned char>& out, const std::vector<std::uint64_t>& fields);

}  // namespace pkzip
