#pragma once
// The records of the archiver's work lists, every layout of them: the files to
// pack, an old archive's entries in the order of their local records, the old
// entries and the files brought together by name, the plan's steps as they are
// placed and in their order, the files packed and the names an old archive held
// twice. The lists are kept in bounded memory (pkzip/RecordSpill.h,
// pkzip/RecordSorter.h), so that a run of any number of files and entries holds a
// bounded window of them. Each layout is written by its encode function and read
// by its decode function; an order compares the fields of a key that the same
// functions read, never bytes at offsets of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "pkzip/OldEntry.h"

namespace pkzip {

// The memory each work list holds before the rest of it goes to a file of no name.
inline constexpr std::size_t listMemory = 2u << 20;

struct FileToPack {
  std::string name;  // the entry's name: the host name in the packed directory
  std::uint64_t size = 0;
};
std::string encodeFile(const FileToPack& file);
FileToPack decodeFile(std::string_view record);
// Encoded files in the order of their names' bytes.
bool fileNameLess(std::string_view a, std::string_view b);

// An old archive's entry with what its local record is checked against.
struct LocalRecordCheck {
  OldEntry entry;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  std::string_view name;  // decoded: within the record it was decoded from
};
std::string encodeLocalCheck(const LocalRecordCheck& check);
LocalRecordCheck decodeLocalCheck(std::string_view record);
// Encoded checks in the order of their local records in the archive, then of the
// entries in the directory.
bool localRecordLess(std::string_view a, std::string_view b);

// An old entry or a file on its way into the plan.
struct PlanInput {
  bool isFile = false;
  std::uint64_t order = 0;  // the entry's place in the directory, or the file's in its list
  OldEntry old;             // an old entry's
  std::uint64_t size = 0;   // a file's
  std::string_view name;    // decoded: within the record it was decoded from
};
std::string encodePlanInput(const PlanInput& input);
PlanInput decodePlanInput(std::string_view record);
// Encoded inputs by DOS name (dosfs::compareDosNames); of one name the old entries
// first, then the files, each in their order.
bool planInputLess(std::string_view a, std::string_view b);

// One entry of the new archive, in its order.
struct Step {
  bool hasFile = false;   // a file is packed here
  bool hasOld = false;    // an old entry is kept here; with a file, when it cannot be read
  bool replaces = false;  // the file replaces entries of its name
  FileToPack file;
  OldEntry old;
};
std::string encodeStep(const Step& step);
Step decodeStep(std::string_view record);

// A step with its place in the new archive: where, then its order among the steps
// of that place.
struct PlacedStep {
  std::uint64_t place = 0;
  std::uint64_t then = 0;
  std::string_view step;  // decoded: the encoded Step, within the record
};
std::string encodePlacedStep(std::uint64_t place, std::uint64_t then, const Step& step);
PlacedStep decodePlacedStep(std::string_view record);
// Encoded placed steps by place, then by their order there.
bool placedStepLess(std::string_view a, std::string_view b);

struct PackedFile {
  std::string name;
  bool replaced = false;  // an entry of this name (ignoring case) was in the archive
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
};
std::string encodePacked(const PackedFile& file);
PackedFile decodePacked(std::string_view record);

struct Duplicate {
  std::string name;
  std::uint64_t count = 0;
  bool replaced = false;  // a packed file replaces them all, else the newest is kept
};
std::string encodeDuplicate(const Duplicate& name);
Duplicate decodeDuplicate(std::string_view record);
// Encoded duplicates in the order of their names' bytes.
bool duplicateNameLess(std::string_view a, std::string_view b);

}  // namespace pkzip
