// Any bytes as the archive that is there, updated with two files: the archiver
// either refuses it and leaves those bytes as they were, or writes an archive that
// reads back with both files in it once, no name twice and the count it reported;
// no temporary stays behind either way. Under ASan and UBSan none may fault.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "dosfs/DosPath.h"
#include "dosfs/Drives.h"
#include "fuzz/FuzzCheck.h"
#include "pkzip/OldArchive.h"
#include "pkzip/PackList.h"
#include "pkzip/ZipPacker.h"

namespace {

struct Sandbox {
  Sandbox() {
    char pattern[] = "/tmp/kv-fuzz-archive-XXXXXX";
    directory = ::mkdtemp(pattern);
    archive = directory + "/MAIN.ZIP";
    drives = dosfs::Drives::parse("C=" + directory);
  }
  std::string directory;
  std::string archive;
  dosfs::Drives drives;
};

void writeFile(const std::string& path, const char* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes, static_cast<long>(size));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool temporaryLeft(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  bool found = false;
  while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    found = found || std::string(entry->d_name).starts_with(".kvzip-");
  }
  if (dir != nullptr) ::closedir(dir);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;
  const char* bytes = reinterpret_cast<const char*>(data);
  writeFile(sandbox.archive, bytes, size);
  writeFile(sandbox.directory + "/A.TXT", "a new file, a new file, a new file\n", 35);
  writeFile(sandbox.directory + "/b.txt", "", 0);
  pkzip::PackList files(sandbox.directory);
  files.add({"A.TXT", 35});
  files.add({"b.txt", 0});
  const pkzip::PackResult result =
      pkzip::packFiles(sandbox.drives, 'C', sandbox.archive, sandbox.directory, files.files);
  kvfuzz::check(!temporaryLeft(sandbox.directory), "no temporary is left behind");
  if (!result.ok) {
    kvfuzz::check(!result.problem.empty(), "a refusal says why");
    kvfuzz::check(readFile(sandbox.archive) == std::string(bytes, size),
                  "a refused archive is left as it was");
    return 0;
  }
  kvfuzz::check(result.packed.count() == 2 && result.unread.empty(), "both files are packed");
  pkzip::OldArchive written(sandbox.archive);
  kvfuzz::check(written.ok(), "the archive written reads back");
  std::set<std::string> names;
  const pkzip::Outcome failure =
      written.readEntries(sandbox.directory, [&](const pkzip::OldEntry&, std::string_view name) {
        kvfuzz::check(names.insert(dosfs::dosUpperCase(std::string(name))).second,
                      "no name is in it twice");
      });
  kvfuzz::check(!failure, "the archive written reads back whole");
  kvfuzz::check(written.entryCount() == result.entries, "it holds the entries reported");
  kvfuzz::check(names.count("A.TXT") == 1 && names.count("B.TXT") == 1, "both files are in it");
  return 0;
}
