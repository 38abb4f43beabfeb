#pragma once
// Entries written into a ZIP archive with minizip: data already deflated (or
// stored) written as it is, a large file streamed through minizip's own deflate,
// and an entry of an existing archive copied as it is, without inflating it.

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>
#include <vector>

#include "pkzip/FileDeflater.h"

namespace pkzip {

// An entry of an existing archive, as its central directory has it.
struct OldEntry {
  std::string name;  // the stored bytes of the name
  unz_file_info64 info{};
  std::vector<char> extra;  // central extra field
  std::string comment;
  unz64_file_pos position{};
};

// false when the archive's directory cannot be read.
bool readEntries(unzFile archive, std::vector<OldEntry>& entries);

// Each false on failure (errno is set for a failure to write).
bool writePacked(zipFile archive, const std::string& name, const PackedData& data);
bool copyEntry(unzFile from, const OldEntry& entry, zipFile archive);
// The file at hostPath deflated at level while it is read; its sizes are known
// only from the archive afterwards.
bool writeStreamed(zipFile archive, const std::string& name, const std::string& hostPath,
                   int level);

}  // namespace pkzip
