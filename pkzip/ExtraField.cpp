/*
 * Splits an extra field into blocks, takes the 64-bit values from its ZIP64 block and builds such
 * a block. The blocks only point into the bytes given, which must outlive them.
 */
#include "pkzip/ExtraField.h"

#include "pkzip/ZipFormat.h"

namespace pkzip {

using namespace zipformat;

std::optional<std::vector<ExtraBlock>> extraBlocks(std::span<const unsigned char> extra) {
  std::vector<ExtraBlock> blocks;
  Cursor cursor(extra);
  while (cursor.left() > 0) {
    ExtraBlock block;
    block.id = cursor.u16();
    const std::uint16_t size = cursor.u16();
    block.data = cursor.bytes(size);
    if (!cursor.ok()) return std::nullopt;
    blocks.push_back(block);
  }
  return blocks;
}

bool readZip64(const std::vector<ExtraBlock>& blocks, RecordValues& values, bool uncompressed,
               bool compressed, bool offset, bool disk) {
  // With no field at its largest, a ZIP64 block is neither needed nor looked at.
  if (!uncompressed && !compressed && !offset && !disk) return true;
  for (const ExtraBlock& block : blocks) {
    if (block.id != zip64Extra) continue;
    Cursor cursor(block.data);
    // Only the values asked for are present: if just the offset is, it is the block's first 8
    // bytes.
    if (uncompressed) values.uncompressed = cursor.u64();
    if (compressed) values.compressed = cursor.u64();
    if (offset) values.offset = cursor.u64();
    if (disk) values.disk = cursor.u32();
    return cursor.ok();
  }
  return false;
}

void appendZip64Block(std::vector<unsigned char>& out, const std::vector<std::uint64_t>& fields) {
  if (fields.empty()) return;
  put16(out, zip64Extra);
  put16(out, 8 * fields.size());
  for (const std::uint64_t field : fields) put64(out, field);
}

}  // namespace pkzip
