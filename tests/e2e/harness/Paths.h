#pragma once
// Where the end-to-end tests find the built programs and the source tree
// (KV_BIN_DIR and KV_SOURCE_DIR are set by the build).

#include <filesystem>
#include <string>
#include <string_view>

namespace e2e {

// The built program of that name: binaryPath("KVBACK10"), binaryPath("command"), ...
inline std::string binaryPath(std::string_view name) {
  return (std::filesystem::path(KV_BIN_DIR) / name).string();
}

// A path inside the source tree: sourcePath("tests/fixtures/BBS_AD.TXT").
inline std::string sourcePath(std::string_view relative) {
  return (std::filesystem::path(KV_SOURCE_DIR) / relative).string();
}

}  // namespace e2e
