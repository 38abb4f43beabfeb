// DOS path resolution over a small tree of real directories, files and links (one
// of them leading out of the drive): whatever the path, a result that names a place
// names it by DOS names below the drive's root, never by "." or "..", and its host
// path is the root with those names, so ".." never climbs out of the drive.
// Input: the current drive, the current directory, then the path.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dosfs/DosPathResolve.h"
#include "fuzz/FuzzCheck.h"

namespace {

namespace fs = std::filesystem;

std::string treeRoot;

void removeTree() {
  std::error_code ignored;
  fs::remove_all(treeRoot, ignored);
}

const dosfs::Drives& drives() {
  static const dosfs::Drives map = [] {
    std::string pattern = fs::temp_directory_path().string() + "/kvfuzz-path-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    treeRoot = fs::canonical(pattern).string();
    std::atexit(removeTree);
    for (const char* directory :
         {"c/KV/DATA", "c/KV/LOGS", "c/CASE/Data", "c/CASE/DATA", "a/X", "outside/deep"}) {
      fs::create_directories(treeRoot + "/" + directory);
    }
    for (const char* file : {"c/KV/DATA/users.dat", "c/KV/Main.cfg", "outside/deep/SECRET"}) {
      std::ofstream(treeRoot + "/" + file) << "x";
    }
    fs::create_directory_symlink(treeRoot + "/outside/deep", treeRoot + "/c/KV/OUT");
    fs::create_symlink("../Main.cfg", treeRoot + "/c/KV/DATA/LINK.CFG");
    fs::create_symlink("LOOP", treeRoot + "/c/LOOP");
    return dosfs::Drives::parse("A=" + treeRoot + "/a;B=" + treeRoot + "/b;C=" + treeRoot + "/c");
  }();
  return map;
}

bool dosName(const pc::Bytes& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == pc::Bytes::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 300) return 0;
  const dosfs::Drives& map = drives();
  kvfuzz::Input input(data, size);
  dosfs::DriveState state;
  state.current = "ABCQ"[input.byte() % 4];
  static const std::vector<std::vector<pc::Bytes>> directories = {
      {}, {"KV"}, {"KV", "DATA"}, {"KV", "OUT"}, {"GONE"}, {"X"}};
  const auto& current = directories[input.byte() % directories.size()];
  if (!current.empty()) state.directories['C'] = current;
  if (!current.empty()) state.directories['A'] = {"X"};
  const std::string_view text = input.rest();

  const dosfs::ResolvedPath resolved = dosfs::resolveDosPath(map, state, text);
  if (!resolved.placeable()) return 0;
  kvfuzz::check(map.has(resolved.drive), "a resolved drive is mapped");
  for (const pc::Bytes& name : resolved.names) {
    kvfuzz::check(dosName(name), "resolved names are plain DOS names");
  }
  kvfuzz::check(resolved.hostPath == map.hostPath(resolved.drive, resolved.names),
                "the host path is the root with the resolved names");
  const std::string& root = map.root(resolved.drive);
  kvfuzz::check(resolved.hostPath == root || resolved.hostPath.starts_with(root + "/"),
                "the host path lies below the drive's root");
  return 0;
}
