/*
 * Makes one private directory per test, hands out paths confined to it and deletes the tree at the
 * end. Calls that take a relative name pass it through path() first, so a bad name throws before
 * the file system is touched. Writing reports trouble by exception, while read, list and exists
 * turn file system errors into an absent, shortened or false answer.
 */
#include "harness/Sandbox.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace e2e {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "kv-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so after success pattern holds the real directory name.
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  root_ = pattern;
}

Sandbox::~Sandbox() {
  std::error_code error;
  if (fs::remove_all(root_, error) != static_cast<std::uintmax_t>(-1) && !error) return;
  // A test may have left directories without write or search permission.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // This must run before the increment, which is the step that descends, so a closed directory
    // is opened up before it is listed. Symlinks are skipped because changing permissions would
    // follow them out of the tree.
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(root_, error);
}

fs::path Sandbox::path(std::string_view relative) const {
  const fs::path rel(relative);
  if (rel.is_absolute()) throw std::invalid_argument("sandbox path must be relative");
  // Any ".." part is refused, even in "a/../b", which would stay inside.
  for (const fs::path& part : rel)
    if (part == "..") throw std::invalid_argument("sandbox path must stay inside the sandbox");
  // Joining an empty name would add a trailing separator to the root.
  return relative.empty() ? root_ : root_ / rel;
}

fs::path Sandbox::write(std::string_view relative, std::string_view bytes) const {
  const fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error such as a full disk is caught by the test
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

fs::path Sandbox::makeDirectory(std::string_view relative) const {
  const fs::path dir = path(relative);
  fs::create_directories(dir);
  return dir;
}

bool Sandbox::exists(std::string_view relative) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path(relative), error));
}

std::optional<std::string> Sandbox::read(std::string_view relative) const {
  std::error_code error;
  // Opening a directory as a stream can succeed on Linux, so it is ruled out beforehand.
  if (!fs::is_regular_file(path(relative), error)) return std::nullopt;
  std::ifstream in(path(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::vector<std::string> Sandbox::list(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::directory_iterator(path(relative), error);
       !error && it != fs::directory_iterator(); it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
