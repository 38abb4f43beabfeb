// The ZIP records on their own: each one appended parses back to the same bytes and
// size, every cut of it short of its end is refused as too short and a wrong
// signature as such; a moved entry's record gets the ZIP64 block its new offset
// needs; the one little-endian reader stays at the end once a read went past it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pkzip/EndFormat.h"
#include "pkzip/EntryFormat.h"
#include "pkzip/LittleEndian.h"

namespace {

using namespace pkzip::zipformat;
using Bytes = std::vector<unsigned char>;

// One well-formed block: id 0x5455, a stated length of 5 and five data bytes, 9 bytes in all. Line
// up the length with the data when changing it, or extraBlocks and values would refuse the field.
const Bytes someExtra = {0x55, 0x54, 0x05, 0x00, 1, 2, 3, 4, 5};
const Bytes someComment = {'n', 'o', 't', 'e'};

template <typename Record>
Bytes appended(const Record& record) {
  Bytes out;
  record.append(out);
  return out;
}

// One record of each kind, as bytes, with how to parse bytes back into bytes.
struct Case {
  // More than a label: the cut test picks its rules by this text, comparing it with "local header"
  // and looking for the prefix "data descriptor", so a renamed case changes what is expected of
  // it.
  const char* what;
  Bytes bytes;
  std::function<Parsed<Bytes>(const Bytes&)> reparse;
};

// Hides the record's type, so that unlike records fit in one list: the bytes are parsed, and the
// parsed record is appended again. A refused parse gives empty bytes and its error. The parser is
// captured by value, as the case outlives this call.
template <typename Record, typename Parse>
Case caseOf(const char* what, const Record& record, Parse parse) {
  return {what, appended(record), [parse](const Bytes& bytes) {
            const Parsed<Record> parsed = parse(bytes);
            return Parsed<Bytes>{parsed.ok() ? appended(parsed.record) : Bytes{}, parsed.error};
          }};
}

std::vector<Case> records() {
  LocalHeader local;
  local.versionNeeded = 20;
  local.flags = dataDescriptorFlag;
  local.method = 8;
  local.modified = 0x5A216C21;
  local.crc = 0xDEADBEEF;
  local.compressed = 1234;
  // Marked as held in a ZIP64 block, though the extra field has none: parsing takes the record all
  // the same, since only values() looks the block up.
  local.uncompressed = max32;
  local.name = "DATA/FILE.TXT";
  local.extra = someExtra;
  CentralRecord central;
  central.madeBy = 0x033F;
  central.versionNeeded = 45;
  central.flags = utf8NameFlag;
  central.method = 8;
  central.modified = 0x12345678;
  central.crc = 0xCAFEF00D;
  central.compressed = max32;
  central.uncompressed = 77;
  central.disk = 0;
  central.internalAttributes = 1;
  central.externalAttributes = 0100644u << 16;
  central.localOffset = 0x01020304;
  // The euro sign takes three bytes in UTF-8, so this name is 7 bytes long for 5 characters; the
  // lengths in the record count bytes.
  central.name = "\xE2\x82\xAC.TXT";
  central.extra = someExtra;
  central.comment = someComment;
  EndRecord end;
  end.entriesHere = end.entries = 3;
  end.directorySize = 150;
  end.directoryOffset = 0x10000;
  end.comment = someComment;
  Zip64EndRecord zip64End;
  zip64End.madeBy = 0x032D;
  zip64End.versionNeeded = 45;
  // More than the 65,535 that a 16-bit count can state.
  zip64End.entriesHere = zip64End.entries = 70000;
  zip64End.directorySize = 5u << 20;
  zip64End.directoryOffset = 0x123456789ull;
  Zip64Locator locator;
  // The ZIP64 end record follows the directory directly, so its offset is the directory's offset
  // plus the directory's size.
  locator.endOffset = 0x123456789ull + (5u << 20);
  // The wide sizes, 2^32 and 2^33, have their low 32 bits all zero: a reader or writer that took
  // four bytes for them would lose the whole value.
  const auto descriptor = [](bool signed_, bool wide) {
    DataDescriptor d;
    d.signed_ = signed_;
    d.wide = wide;
    d.crc = 0x11223344;
    d.compressed = wide ? 0x100000000ull : 10;
    d.uncompressed = wide ? 0x200000000ull : 20;
    return d;
  };
  // Nothing in a descriptor's bytes says how wide its sizes are, so the caller has to tell the
  // parser.
  const auto narrow = [](const Bytes& b) { return DataDescriptor::parse(b, false); };
  const auto wide = [](const Bytes& b) { return DataDescriptor::parse(b, true); };
  return {
      caseOf("local header", local, [](const Bytes& b) { return LocalHeader::parse(b); }),
      caseOf("central record", central, [](const Bytes& b) { return CentralRecord::parse(b); }),
      caseOf("end record", end, [](const Bytes& b) { return EndRecord::parse(b); }),
      caseOf("ZIP64 end record", zip64End, [](const Bytes& b) { return Zip64EndRecord::parse(b); }),
      caseOf("ZIP64 locator", locator, [](const Bytes& b) { return Zip64Locator::parse(b); }),
      caseOf("data descriptor, signed, narrow", descriptor(true, false), narrow),
      caseOf("data descriptor, unsigned, narrow", descriptor(false, false), narrow),
      caseOf("data descriptor, signed, wide", descriptor(true, true), wide),
      caseOf("data descriptor, unsigned, wide", descriptor(false, true), wide),
  };
}

TEST(ZipFormatTest, EachRecordParsesBackToItsBytesAndTheBytesAfterItAreNotRead) {
  for (const Case& c : records()) {
    SCOPED_TRACE(c.what);
    const Parsed<Bytes> back = c.reparse(c.bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.record, c.bytes);
    Bytes longer = c.bytes;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    EXPECT_EQ(c.reparse(longer).record, c.bytes);
  }
}

// The local header needs only its fixed fields; every other record needs all of it.
TEST(ZipFormatTest, BytesCutShortOfARecordOrWithAnotherSignatureAreRefused) {
  for (const Case& c : records()) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    const bool descriptor = what.starts_with("data descriptor");
    const std::size_t needed = what == "local header" ? localSize : c.bytes.size();
    for (std::size_t cut = 0; cut < needed; ++cut) {
      SCOPED_TRACE(cut);
      const Parsed<Bytes> parsed = c.reparse(Bytes(c.bytes.begin(), c.bytes.begin() + cut));
      // With fewer than four bytes the signature itself cannot match, so a cut at 3 is a wrong
      // signature and a cut at 4 is too short. A descriptor is too short at every cut: a signed
      // narrow one of 16 bytes, cut to 12, must not pass for an unsigned one.
      const ParseError expected =
          cut < 4 && !descriptor ? ParseError::wrongSignature : ParseError::tooShort;
      EXPECT_EQ(parsed.error, expected);
    }
    if (descriptor) continue;  // its signature may be left out: other bytes are its CRC
    Bytes other = c.bytes;
    // Changes the third byte only; the first two are "PK" in each of these signatures, so a check
    // of those alone would not notice.
    other[2] ^= 0x40;
    EXPECT_EQ(c.reparse(other).error, ParseError::wrongSignature);
  }
}

TEST(ZipFormatTest, ALocalHeaderGivesItsNameOnlyWhenTheBytesHoldItWhole) {
  LocalHeader header;
  header.name = "NAME.TXT";
  header.extra = someExtra;
  const Bytes bytes = appended(header);
  // One byte short of the name's end: 7 of its 8 bytes are there. The parse succeeds, and nameSize
  // and size() still come from the lengths in the fixed fields, so a caller can tell how much more
  // to read.
  const Parsed<LocalHeader> fixedOnly =
      LocalHeader::parse(std::span(bytes).first(localSize + header.name.size() - 1));
  ASSERT_TRUE(fixedOnly.ok());
  EXPECT_EQ(fixedOnly.record.nameSize, header.name.size());
  EXPECT_EQ(fixedOnly.record.name, "");
  EXPECT_EQ(fixedOnly.record.size(), bytes.size());
  const Parsed<LocalHeader> named =
      LocalHeader::parse(std::span(bytes).first(localSize + header.name.size()));
  EXPECT_EQ(named.record.name, "NAME.TXT");
  EXPECT_TRUE(named.record.extra.empty());
}

// A kept entry moved to a new offset: the ZIP64 block holds the sizes its record
// marks and the offset when it needs one, other blocks stay after it, the disk is
// the one disk and the version needed is raised for the block (its host byte kept).
TEST(ZipFormatTest, AMovedEntryGetsTheZip64BlockItsSizesAndNewOffsetNeed) {
  const Bytes other = {0x55, 0x54, 0x01, 0x00, 9};
  Bytes sizesBlock;
  // Only the uncompressed size is given, so the block is 12 bytes: 4 of id and length, 8 of value.
  Zip64Extra{0x100000000ull, std::nullopt, std::nullopt, std::nullopt}.append(sizesBlock);
  Bytes withSizes = sizesBlock;
  withSizes.insert(withSizes.end(), other.begin(), other.end());
  // Past 32 bits; cut down to them it would be 2, which no check below would take for it.
  const std::uint64_t far = 0x100000002ull;
  struct MoveCase {
    const char* what;
    std::uint32_t uncompressed;
    Bytes extra;
    std::uint64_t offset;
    std::optional<std::uint64_t> zip64Size;
    std::optional<std::uint64_t> zip64Offset;
    // The low byte is the version: 0x14 is 20, and 0x2D is 45, the version ZIP64 needs. The high
    // byte, 3, is the host.
    std::uint16_t version;
  };
  for (const MoveCase& c : std::vector<MoveCase>{
           {"small sizes, near", 10, other, 100, std::nullopt, std::nullopt, 0x0314},
           {"small sizes, far", 10, other, far, std::nullopt, far, 0x032D},
           {"ZIP64 size, near", max32, withSizes, 100, 0x100000000ull, std::nullopt, 0x032D},
           {"ZIP64 size, far", max32, withSizes, far, 0x100000000ull, far, 0x032D},
       }) {
    SCOPED_TRACE(c.what);
    CentralRecord record;
    record.versionNeeded = 0x0314;
    record.uncompressed = c.uncompressed;
    record.compressed = 5;
    record.disk = 0;
    // An old offset that differs from both new ones, so a record left unmoved shows.
    record.localOffset = 7;
    record.name = "BIG.DAT";
    record.extra = c.extra;
    record.comment = someComment;
    // Handed to moveEntry for the new extra field, and kept alive until the record has been
    // appended.
    std::vector<unsigned char> extra;
    ASSERT_TRUE(moveEntry(record, c.offset, extra));
    const Bytes bytes = appended(record);
    const Parsed<CentralRecord> moved = CentralRecord::parse(bytes);
    ASSERT_TRUE(moved.ok());
    EntryValues values;
    ASSERT_EQ(moved.record.values(values), ValuesError::none);
    EXPECT_EQ(values.offset, c.offset);
    EXPECT_EQ(values.uncompressed, c.zip64Size.value_or(c.uncompressed));
    EXPECT_EQ(moved.record.versionNeeded, c.version);
    EXPECT_EQ(moved.record.localOffset, fit32(c.offset));
    const auto blocks = extraBlocks(moved.record.extra);
    ASSERT_TRUE(blocks);
    // A ZIP64 block does not say which values it holds, so the parser is told: uncompressed size,
    // compressed size, offset. The compressed size is 5 in each case and never needs a place
    // there.
    const Parsed<Zip64Extra> zip64 =
        Zip64Extra::parse(*blocks, {c.zip64Size.has_value(), false, c.zip64Offset.has_value()});
    ASSERT_TRUE(zip64.ok());
    // 12 bytes for one value, 20 for both, and 0 when there is no block.
    EXPECT_EQ(zip64.record.size(), c.zip64Size || c.zip64Offset
                                       ? 4 + 8 * (c.zip64Size ? 1 : 0) + 8 * (c.zip64Offset ? 1 : 0)
                                       : 0);
    ASSERT_EQ(blocks->size(), zip64.record.empty() ? 1u : 2u);
    EXPECT_EQ(blocks->back().id, 0x5455);
    EXPECT_EQ(Bytes(moved.record.comment.begin(), moved.record.comment.end()), someComment);
  }
}

TEST(ZipFormatTest, AnExtraFieldWhoseBlocksDoNotAddUpCannotBeMoved) {
  // The block states 9 data bytes, but only 2 follow.
  const Bytes broken = {0x55, 0x54, 0x09, 0x00, 1, 2};
  CentralRecord record;
  record.extra = broken;
  std::vector<unsigned char> extra;
  EXPECT_FALSE(moveEntry(record, 100, extra));
  EntryValues values;
  EXPECT_EQ(record.values(values), ValuesError::extraField);
  // An empty extra field is well formed, so the error now comes from the marked compressed size,
  // which no block supplies.
  record.extra = {};
  record.compressed = max32;
  EXPECT_EQ(record.values(values), ValuesError::zip64);
}

TEST(LittleEndianTest, AReadPastTheEndYieldsNothingAndEveryLaterReadFailsToo) {
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  pkzip::LittleEndianReader in(bytes);
  EXPECT_EQ(in.u16(), 0x0201);
  // The failed read moves the reader to the end, so the three bytes it could not use are not
  // handed to the smaller reads that follow.
  EXPECT_EQ(in.u32(), 0u);  // three bytes left
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.left(), 0u);
  EXPECT_EQ(in.u8(), 0u);
  EXPECT_TRUE(in.bytes(0).empty());
  EXPECT_EQ(in.rest(), "");

  std::string out;
  // Low byte first, the output is the bytes 0x01 to 0x0F in rising order, so a swapped or skipped
  // byte changes a value read back.
  pkzip::LittleEndianWriter(out).u8(0x01).u16(0x0302).u32(0x07060504).u64(0x0F0E0D0C0B0A0908);
  pkzip::LittleEndianReader back(out);
  EXPECT_EQ(back.u8(), 0x01);
  EXPECT_EQ(back.u16(), 0x0302);
  EXPECT_EQ(back.u32(), 0x07060504u);
  EXPECT_EQ(back.u64(), 0x0F0E0D0C0B0A0908u);
  EXPECT_TRUE(back.ok());
  EXPECT_EQ(back.left(), 0u);
}

}  // namespace
