#pragma once
// A fresh private directory tree for one test, removed with everything in it when
// the Sandbox is destroyed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class Sandbox {
 public:
  // Creates a new directory under $TMPDIR (or /tmp); throws std::system_error.
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // relative is taken below the root ("KV/DATA/X.TXT"); an absolute path or one
  // that climbs out with ".." is refused with std::invalid_argument.
  std::filesystem::path path(std::string_view relative) const;

  // Writes bytes to the file, creating missing parent directories; returns its path.
  std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
  std::filesystem::path makeDirectory(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> read(std::string_view relative) const;
  // Names in the directory, sorted; empty when it does not exist.
  std::vector<std::string> list(std::string_view relative = "") const;

 private:
  std::filesystem::path root_;
};

}  // namespace e2e
