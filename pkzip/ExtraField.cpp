/*
 * Splits an extra field into blocks and appends blocks to one. The ZIP64 values carry no labels
 * and are told apart by order alone, so parse() relies on Wanted to say which are there, and
 * append() writes them in the order parse() reads.
 */
#include "pkzip/ExtraField.h"

#include "pkzip/LittleEndian.h"

namespace pkzip::zipformat {

// The blocks point into extra, which must outlive them.
std::optional<std::vector<ExtraBlock>> extraBlocks(std::span<const unsigned char> extra) {
  std::vector<ExtraBlock> blocks;
  LittleEndianReader in(extra);
  while (in.left() > 0) {
    ExtraBlock block;
    block.id = in.u16();
    const std::uint16_t size = in.u16();
    block.data = in.bytes(size);
    // Also fails on 1 to 3 stray bytes at the end, too few for an id and a length.
    if (!in.ok()) return std::nullopt;
    blocks.push_back(block);
  }
  return blocks;
}

void appendExtraBlock(std::vector<unsigned char>& out, const ExtraBlock& block) {
  LittleEndianWriter(out).u16(block.id).u16(block.data.size()).bytes(block.data);
}

Parsed<Zip64Extra> Zip64Extra::parse(const std::vector<ExtraBlock>& blocks, Wanted wanted) {
  Parsed<Zip64Extra> parsed;
  if (!wanted.uncompressed && !wanted.compressed && !wanted.offset && !wanted.disk) return parsed;
  for (const ExtraBlock& block : blocks) {
    if (block.id != zip64Extra) continue;
    LittleEndianReader in(block.data);
    Zip64Extra& values = parsed.record;
    if (wanted.uncompressed) values.uncompressed = in.u64();
    if (wanted.compressed) values.compressed = in.u64();
    if (wanted.offset) values.offset = in.u64();
    if (wanted.disk) values.disk = in.u32();
    if (!in.ok()) parsed = {{}, ParseError::tooShort};
    return parsed;
  }
  parsed.error = ParseError::wrongSignature;
  return parsed;
}

std::size_t Zip64Extra::size() const {
  if (empty()) return 0;
  // With both sizes but no offset or disk: 4 + 8 * 2 = 20, of which append() states 16 as the
  // block's length.
  return 4 + 8 * ((uncompressed ? 1 : 0) + (compressed ? 1 : 0) + (offset ? 1 : 0)) +
         (disk ? 4 : 0);
}

void Zip64Extra::append(std::vector<unsigned char>& out) const {
  if (empty()) return;
  LittleEndianWriter block(out);
  block.u16(zip64Extra).u16(size() - 4);
  if (uncompressed) block.u64(*uncompressed);
  if (compressed) block.u64(*compressed);
  if (offset) block.u64(*offset);
  if (disk) block.u32(*disk);
}

}  // namespace pkzip::zipformat
