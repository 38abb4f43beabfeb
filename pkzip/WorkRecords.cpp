#include "pkzip/WorkRecords.h"

namespace pkzip {

namespace {

constexpr std::size_t fileHeader = 8;
constexpr std::size_t duplicateHeader = 9;

}  // namespace

std::string encodeFile(const FileToPack& file) {
  std::string record;
  FieldWriter(record).u64(file.size).text(file.name);
  return record;
}

FileToPack decodeFile(std::string_view record) {
  FieldReader in(record);
  FileToPack file;
  file.size = in.u64();
  file.name = in.rest();
  return file;
}

bool fileNameLess(std::string_view a, std::string_view b) {
  return a.substr(fileHeader) < b.substr(fileHeader);
}

void putOldEntry(FieldWriter& out, const OldEntry& entry) {
  out.u64(entry.index).u64(entry.record).u32(entry.recordSize).u32(entry.modified);
  out.u64(entry.localOffset).u64(entry.span);
}

OldEntry takeOldEntry(FieldReader& in) {
  OldEntry entry;
  entry.index = in.u64();
  entry.record = in.u64();
  entry.recordSize = in.u32();
  entry.modified = in.u32();
  entry.localOffset = in.u64();
  entry.span = in.u64();
  return entry;
}

std::string encodeStep(const Step& step) {
  std::string record;
  FieldWriter out(record);
  out.u8((step.hasFile ? 1 : 0) | (step.hasOld ? 2 : 0) | (step.replaces ? 4 : 0) |
         (step.unchanged ? 8 : 0));
  putOldEntry(out, step.old);
  out.u64(step.file.size).text(step.file.name);
  return record;
}

Step decodeStep(std::string_view record) {
  FieldReader in(record);
  Step step;
  const std::uint8_t flags = in.u8();
  step.hasFile = (flags & 1) != 0;
  step.hasOld = (flags & 2) != 0;
  step.replaces = (flags & 4) != 0;
  step.unchanged = (flags & 8) != 0;
  step.old = takeOldEntry(in);
  step.file.size = in.u64();
  step.file.name = in.rest();
  return step;
}

std::string encodePacked(const PackedFile& file) {
  std::string record;
  FieldWriter(record).u8(file.replaced ? 1 : 0).u64(file.size).u64(file.packedSize).text(file.name);
  return record;
}

PackedFile decodePacked(std::string_view record) {
  FieldReader in(record);
  PackedFile file;
  file.replaced = in.u8() != 0;
  file.size = in.u64();
  file.packedSize = in.u64();
  file.name = in.rest();
  return file;
}

std::string encodeDuplicate(const Duplicate& name) {
  std::string record;
  FieldWriter(record).u64(name.count).u8(name.replaced ? 1 : 0).text(name.name);
  return record;
}

Duplicate decodeDuplicate(std::string_view record) {
  FieldReader in(record);
  Duplicate name;
  name.count = in.u64();
  name.replaced = in.u8() != 0;
  name.name = in.rest();
  return name;
}

bool duplicateNameLess(std::string_view a, std::string_view b) {
  return a.substr(duplicateHeader) < b.substr(duplicateHeader);
}

}  // namespace pkzip
