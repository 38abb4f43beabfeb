/*
 * Turns a map text into drive roots and translates between host paths and drives. Parsing stores
 * normalised roots, which the prefix comparison in locate relies on. When just one floppy letter
 * is mapped, the other gets an entry with the same root, so lookups by letter work for both, while
 * locate answers with the mapped letter. Counting used bytes walks the drive's tree afresh at each
 * call.
 */
#include "dosfs/Drives.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "contract/Expects.h"
#include "dosfs/DriveError.h"
#include "dosfs/MoveTemporary.h"

namespace dosfs {

namespace fs = std::filesystem;

namespace {

// Set after a drive's letter: the drive is the medium mounted at its folder.
constexpr char mountPointMarker = '@';

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Lexically normal, links resolved as far as the path exists, no trailing slash.
std::string normalRoot(const std::string& path) {
  std::error_code error;
  fs::path normal = fs::weakly_canonical(fs::path(path), error);
  if (error) normal = fs::path(path).lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool writableInDos(const std::string& name) {
  for (char c : name) {
    // The cast keeps bytes above 0x7F, negative where char is signed, from passing for control
    // characters.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

void Drives::requireDirectories() const {
  for (const auto& [drive, root] : roots_) {
    std::error_code error;
    if (fs::is_directory(root, error)) continue;
    // A dangling link reports no such file, yet the link itself exists, so it is told as not a
    // directory rather than as missing.
    const std::string why = error && error != std::errc::no_such_file_or_directory
                                ? " cannot be reached (" + error.message() + ")"
                            : fs::exists(fs::symlink_status(root, error)) ? " is not a directory"
                                                                          : " does not exist";
    throw DriveError("KVDOS_DRIVES: drive " + std::string(1, drive) + ": " + root + why);
  }
}

Drives Drives::parse(const std::string& map) {
  Drives drives;
  std::size_t start = 0;
  // start may equal the size: an empty map gives one empty entry, which is skipped, and then fails
  // for mapping no drive.
  while (start <= map.size()) {
    auto end = map.find(';', start);
    if (end == std::string::npos) end = map.size();
    const std::string entry = trim(map.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    // Without '=' this takes the whole entry; the check below throws before equals is used as a
    // position.
    std::string letter = trim(entry.substr(0, equals));
    const bool mountPoint = letter.size() == 2 && letter[1] == mountPointMarker;
    if (mountPoint) letter.pop_back();
    if (equals == std::string::npos || letter.size() != 1 ||
        !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      throw DriveError("KVDOS_DRIVES: \"" + entry +
                       "\" is not LETTER=/host/directory (or LETTER@= for a mount point)");
    }
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    const std::string root = trim(entry.substr(equals + 1));
    if (root.empty() || root.front() != '/') {
      throw DriveError("KVDOS_DRIVES: drive " + std::string(1, drive) +
                       ": needs an absolute host directory, not \"" + root + "\"");
    }
    if (drives.has(drive)) {
      throw DriveError("KVDOS_DRIVES: drive " + std::string(1, drive) + ": is mapped twice");
    }
    drives.roots_[drive] = normalRoot(root);
    if (mountPoint) drives.mountPoints_.insert(drive);
  }
  if (drives.roots_.empty()) throw DriveError("KVDOS_DRIVES: maps no drive");
  // Done once all entries are read, since the other letter may come later. With "A=/srv/floppy"
  // alone, B: gets the same root and physical('B') gives 'A'.
  if (drives.has('A') != drives.has('B')) {
    drives.mappedFloppy_ = drives.has('A') ? 'A' : 'B';
    drives.sharedFloppy_ = drives.has('A') ? 'B' : 'A';
    drives.roots_[drives.sharedFloppy_] = drives.roots_[drives.mappedFloppy_];
  }
  return drives;
}

std::string Drives::entry(char drive, const std::string& root, bool mountPoint) {
  std::string text(1, drive);
  if (mountPoint) text += mountPointMarker;
  return text + '=' + root;
}

std::vector<char> Drives::letters() const {
  std::vector<char> result;
  for (const auto& [drive, root] : roots_) result.push_back(drive);
  return result;
}

std::string Drives::hostPath(char drive, const std::vector<pc::Bytes>& names) const {
  std::string path = root(drive);
  for (const pc::Bytes& name : names) {
    if (path.back() != '/') path += '/';
    path += name;
  }
  return path;
}

std::optional<DriveLocation> Drives::locate(const std::string& hostPath) const {
  KV_EXPECTS(!hostPath.empty() && hostPath.front() == '/');
  std::optional<DriveLocation> best;
  std::size_t bestLength = 0;
  for (const auto& [drive, root] : roots_) {
    if (drive == sharedFloppy_) continue;  // the mapped letter names the place
    // The character after the root must be a slash: /srv/dos holds /srv/dos/KV but not
    // /srv/dosbox, where that character is 'b'.
    const bool holds =
        root == "/" || hostPath == root ||
        (hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
         hostPath[root.size()] == '/');
    // With C=/ and D=/srv/dos, /srv/dos/KV first matches C: at length 1, then D: at length 8
    // replaces it. Of two equal roots the first letter stays.
    if (!holds || (best && root.size() <= bestLength)) continue;
    DriveLocation location{drive, {}};
    for (const auto& part : fs::path(hostPath.substr(root == "/" ? 0 : root.size()))) {
      const std::string name = part.string();
      // The rest "/KV/DATA" splits into "/", "KV" and "DATA"; the first is no name.
      if (name.empty() || name == "/") continue;
      location.names.push_back(name);
    }
    best = std::move(location);
    bestLength = root.size();
  }
  if (!best) return std::nullopt;
  // A shorter root would carry the same names and more, so one that cannot be written rules out
  // every drive.
  for (const pc::Bytes& name : best->names) {
    if (!writableInDos(name)) return std::nullopt;
  }
  return best;
}

std::optional<std::uint64_t> Drives::capacity(char drive) const {
  if (removable(drive)) return floppyCapacity;
  return std::nullopt;
}

std::optional<std::uint64_t> Drives::usedBytes(char drive) const {
  std::error_code error;
  std::uint64_t total = 0;
  fs::recursive_directory_iterator it(root(drive), error);
  if (error) return std::nullopt;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const fs::file_status status = it->symlink_status(error);
    if (error) return std::nullopt;
    // A move temporary that no move holds is debris of a move that died.
    if (!fs::is_regular_file(status) || (isMoveTemporary(it->path().filename().string()) &&
                                         isStaleMoveTemporary(it->path().string()))) {
      continue;
    }
    const auto size = it->file_size(error);
    if (error) return std::nullopt;
    total += size;
  }
  // A failed increment leaves the iterator at its end, so the loop stops as if the tree were done;
  // without this check a partial total would pass for the whole.
  if (error) return std::nullopt;
  return total;
}

}  // namespace dosfs
