/*
 * Gives a test a private directory tree and scoped changes to its surroundings, each undone by a
 * destructor. TempTree makes its root in the constructor, builds the paths it hands out on that
 * root, and deletes the tree at the end. ScopedVariable and ScopedDirectory change state that the
 * whole process shares, so nested changes must be undone in reverse order, as members or locals of
 * one scope are.
 */
#pragma once
// A private temporary directory tree for one test, and the environment set for it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kvtest {

class TempTree {
 public:
  TempTree() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kvtest-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place. Resolving symbolic links here lets the root compare
    // equal to paths the system reports.
    root_ = std::filesystem::canonical(pattern).string();
  }
  ~TempTree() {
    std::error_code ignored;
    // A root without owner rights could not be listed or emptied, so they are added back first.
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  std::string directory(const std::string& relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }
  std::string file(const std::string& relative, const std::string& bytes,
                   std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write) const {
    const std::string where = path(relative);
    std::filesystem::create_directories(std::filesystem::path(where).parent_path());
    // The temporary stream closes at the end of this statement, so even a read-only mode can be
    // set afterwards.
    std::ofstream(where, std::ios::binary) << bytes;
    std::filesystem::permissions(where, mode);
    return where;
  }

 private:
  std::string root_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets (or unsets) an environment variable and puts the old value back at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive this object, as a string literal does.
  const char* name_;
  // Empty means the variable was unset, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

// Changes the working directory and goes back at the end.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace kvtest
