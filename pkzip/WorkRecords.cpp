#include "pkzip/WorkRecords.h"

#include <tuple>

#include "dosfs/DosPath.h"
#include "pkzip/RecordFields.h"

namespace pkzip {

namespace {

// An old entry's fields, within the records that hold one.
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

// The one reading of a file's record: its numbers into file, its name as the result
// (within the record), so that the order compares names without copying them.
std::string_view takeFile(std::string_view record, FileToPack& file) {
  FieldReader in(record);
  file.size = in.u64();
  return in.rest();
}

std::string_view takeDuplicate(std::string_view record, Duplicate& name) {
  FieldReader in(record);
  name.count = in.u64();
  name.replaced = in.u8() != 0;
  return in.rest();
}

// The keys of the old entries' and the plan's lists lead their records, each
// written and read by one pair of functions that encode and decode use too, so
// that an order reads no more of a record than its key.

// An entry's place in the file, then in the directory.
void putLocalKey(FieldWriter& out, const OldEntry& entry) {
  out.u64(entry.localOffset).u64(entry.index);
}

void takeLocalKey(FieldReader& in, OldEntry& entry) {
  entry.localOffset = in.u64();
  entry.index = in.u64();
}

// The name with its length, then whether a file and its order: read in two parts,
// so that the order reads the second only for names that compare equal.
void putPlanKey(FieldWriter& out, const PlanInput& input) {
  out.u32(input.name.size()).text(input.name).u8(input.isFile ? 1 : 0).u64(input.order);
}

std::string_view takePlanName(FieldReader& in) {
  const std::size_t size = in.u32();
  return in.text(size);
}

void takePlanRank(FieldReader& in, PlanInput& input) {
  input.isFile = in.u8() != 0;
  input.order = in.u64();
}

}  // namespace

std::string encodeFile(const FileToPack& file) {
  std::string record;
  FieldWriter(record).u64(file.size).text(file.name);
  return record;
}

FileToPack decodeFile(std::string_view record) {
  FileToPack file;
  file.name = takeFile(record, file);
  return file;
}

bool fileNameLess(std::string_view a, std::string_view b) {
  FileToPack x;
  FileToPack y;
  return takeFile(a, x) < takeFile(b, y);
}

std::string encodeLocalCheck(const LocalRecordCheck& check) {
  std::string record;
  FieldWriter out(record);
  const OldEntry& entry = check.entry;
  putLocalKey(out, entry);
  out.u64(entry.record).u32(entry.recordSize).u32(entry.modified).u64(entry.span);
  out.u64(check.compressed).u64(check.uncompressed).u32(check.crc).text(check.name);
  return record;
}

LocalRecordCheck decodeLocalCheck(std::string_view record) {
  FieldReader in(record);
  LocalRecordCheck check;
  OldEntry& entry = check.entry;
  takeLocalKey(in, entry);
  entry.record = in.u64();
  entry.recordSize = in.u32();
  entry.modified = in.u32();
  entry.span = in.u64();
  check.compressed = in.u64();
  check.uncompressed = in.u64();
  check.crc = in.u32();
  check.name = in.rest();
  return check;
}

bool localRecordLess(std::string_view a, std::string_view b) {
  FieldReader inA(a);
  FieldReader inB(b);
  OldEntry x;
  OldEntry y;
  takeLocalKey(inA, x);
  takeLocalKey(inB, y);
  return std::tie(x.localOffset, x.index) < std::tie(y.localOffset, y.index);
}

std::string encodePlanInput(const PlanInput& input) {
  std::string record;
  FieldWriter out(record);
  putPlanKey(out, input);
  if (input.isFile) {
    out.u64(input.size);
  } else {
    putOldEntry(out, input.old);
  }
  return record;
}

PlanInput decodePlanInput(std::string_view record) {
  FieldReader in(record);
  PlanInput input;
  input.name = takePlanName(in);
  takePlanRank(in, input);
  if (input.isFile) {
    input.size = in.u64();
  } else {
    input.old = takeOldEntry(in);
  }
  return input;
}

bool planInputLess(std::string_view a, std::string_view b) {
  FieldReader inA(a);
  FieldReader inB(b);
  if (const int c = dosfs::compareDosNames(takePlanName(inA), takePlanName(inB)); c != 0) {
    return c < 0;
  }
  PlanInput x;
  PlanInput y;
  takePlanRank(inA, x);
  takePlanRank(inB, y);
  return std::tie(x.isFile, x.order) < std::tie(y.isFile, y.order);
}

std::string encodeStep(const Step& step) {
  std::string record;
  FieldWriter out(record);
  out.u8((step.hasFile ? 1 : 0) | (step.hasOld ? 2 : 0) | (step.replaces ? 4 : 0));
  // Written even when hasOld is false, so that the file's size and name start at the same offsets
  // in every step.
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
  step.old = takeOldEntry(in);
  step.file.size = in.u64();
  step.file.name = in.rest();
  return step;
}

std::string encodePlacedStep(std::uint64_t place, std::uint64_t then, const Step& step) {
  std::string record;
  FieldWriter(record).u64(place).u64(then).text(encodeStep(step));
  return record;
}

PlacedStep decodePlacedStep(std::string_view record) {
  FieldReader in(record);
  PlacedStep placed;
  placed.place = in.u64();
  placed.then = in.u64();
  placed.step = in.rest();
  return placed;
}

bool placedStepLess(std::string_view a, std::string_view b) {
  const PlacedStep x = decodePlacedStep(a);
  const PlacedStep y = decodePlacedStep(b);
  return std::tie(x.place, x.then) < std::tie(y.place, y.then);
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
  Duplicate name;
  name.name = takeDuplicate(record, name);
  return name;
}

// In the order DOS gives names, as the archive's entries are; names DOS holds the
// same (they are not both named) in the order of their bytes.
bool duplicateNameLess(std::string_view a, std::string_view b) {
  Duplicate x;
  Duplicate y;
  const std::string_view first = takeDuplicate(a, x);
  const std::string_view second = takeDuplicate(b, y);
  if (const int c = dosfs::compareDosNames(first, second); c != 0) return c < 0;
  return first < second;
}

}  // namespace pkzip
