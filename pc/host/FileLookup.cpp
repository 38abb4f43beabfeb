/*
 * Walks a DOS name down from a host directory, one component at a time. Each component is
 * converted to UTF-8, tried as spelled, and only then searched for by scanning the directory, so
 * the scan is spent on names whose case differs. The path found so far is the directory for the
 * next step.
 */
#include "pc/host/FileLookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pc/host/Cp437.h"

namespace pc::host {
namespace {

// Bytes above 127 stay as they are, so accented letters must match exactly.
std::string foldCase(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string hostComponent(BytesView dosComponent) {
  std::string out;
  for (std::size_t i = 0; i < dosComponent.size(); ++i) {
    std::uint8_t b = byteAt(dosComponent, i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      appendUtf8(out, cp437ToUnicode(b));
    }
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of directory that matches name regardless of case; the first in sorted
// order when several do.
std::optional<std::string> caseInsensitiveEntry(const std::string& directory,
                                                const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::string wanted = foldCase(name);
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(dir.get())) {
    if (foldCase(e->d_name) == wanted) matches.emplace_back(e->d_name);
  }
  if (matches.empty()) return std::nullopt;
  // readdir returns entries in no fixed order; taking the smallest keeps the choice between README
  // and ReadMe stable.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

Lookup findFile(const std::string& directory, BytesView name) {
  if (name.empty()) return {"", dosError::fileNotFound};
  if ((name.size() >= 2 && name[1] == ':') || name[0] == '\\' || name[0] == '/') {
    return {"", dosError::pathNotFound};
  }
  std::vector<std::string> components;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is stored too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (i > start) components.push_back(hostComponent(name.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (components.empty()) return {"", dosError::fileNotFound};
  std::string path = directory.empty() ? "." : directory;
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::string& c = components[k];
    bool last = k + 1 == components.size();
    std::string exact = path + "/" + c;
    if (c == "." || c == ".." || exists(exact)) {
      path = exact;
      continue;
    }
    if (auto found = caseInsensitiveEntry(path, c)) {
      path += "/" + *found;
      continue;
    }
    // Only a missing directory is an error here. A missing last component keeps its given spelling
    // with error 0, which leaves it to the caller to create the file or find it absent.
    if (!last) return {"", dosError::pathNotFound};
    path = exact;
  }
  return {path, 0};
}

}  // namespace pc::host
