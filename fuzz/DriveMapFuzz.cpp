// KVDOS_DRIVES: any text is either refused with a DriveError or gives drives whose
// letters are upper case and whose roots are absolute, normal host paths.

#include <algorithm>
#include <optional>

#include "dosfs/DriveError.h"
#include "dosfs/Drives.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return 0;
  const std::string map(reinterpret_cast<const char*>(data), size);
  // Optional, so that the parsed map outlives the try block.
  std::optional<dosfs::Drives> drives;
  try {
    drives = dosfs::Drives::parse(map);
  } catch (const dosfs::DriveError&) {
    // A refusal is a valid outcome, but only as a DriveError: any other exception escapes and
    // stops the run.
    return 0;
  }
  kvfuzz::check(!drives->letters().empty(), "a map maps a drive");
  for (const char letter : drives->letters()) {
    kvfuzz::check(letter >= 'A' && letter <= 'Z', "drive letters are upper case");
    const std::string& root = drives->root(letter);
    kvfuzz::check(!root.empty() && root.front() == '/', "roots are absolute");
    kvfuzz::check(root == "/" || root.back() != '/', "roots carry no trailing slash");
    // find misses a dot part at the very end, as no slash follows it, so a root like "/srv/.."
    // takes the ends_with tests.
    kvfuzz::check(root.find("/./") == std::string::npos && root.find("/../") == std::string::npos &&
                      !root.ends_with("/..") && !root.ends_with("/.") &&
                      root.find("//") == std::string::npos,
                  "roots are normal");
    const auto located = drives->locate(root);
    // A root with a backslash or a byte below 0x20 may go unlocated. The cast keeps bytes from
    // 0x80 up out of that exception where char is signed and they would be negative.
    kvfuzz::check(located.has_value() || root.find_first_of("\\") != std::string::npos ||
                      std::any_of(root.begin(), root.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  "a drive's root lies in the DOS view");
  }
  return 0;
}
