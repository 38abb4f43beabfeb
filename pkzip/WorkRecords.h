#pragma once
// The records of the archiver's work lists: the files to pack, the plan's steps,
// the files packed and the names an old archive held twice. The lists are kept in
// bounded memory (pkzip/RecordSpill.h, pkzip/RecordSorter.h), so that a run of any
// number of files and entries holds a bounded window of them.

#include <cstdint>
#include <string>
#include <string_view>

#include "pkzip/OldArchive.h"
#include "pkzip/RecordFields.h"

namespace pkzip {

// The memory each work list holds before the rest of it goes to a file of no name.
inline constexpr std::size_t listMemory = 2u << 20;

struct FileToPack {
  std::string name;  // the entry's name: the host name in the packed directory
  std::uint64_t size = 0;
};
std::string encodeFile(const FileToPack& file);
FileToPack decodeFile(std::string_view record);
// Encoded files in the order of their names.
bool fileNameLess(std::string_view a, std::string_view b);

// An old entry's fields, oldEntrySize bytes.
inline constexpr std::size_t oldEntrySize = 40;
void putOldEntry(FieldWriter& out, const OldEntry& entry);
OldEntry takeOldEntry(FieldReader& in);

// One entry of the new archive, in its order.
struct Step {
  bool hasFile = false;   // a file is packed here
  bool hasOld = false;    // an old entry is kept here; with a file, when it cannot be read
  bool replaces = false;  // the file replaces entries of its name
  // The old entry holds the file as it is now: kept, and counted as the file packed.
  bool unchanged = false;
  FileToPack file;
  OldEntry old;
};
std::string encodeStep(const Step& step);
Step decodeStep(std::string_view record);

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
bool duplicateNameLess(std::string_view a, std::string_view b);

}  // namespace pkzip
