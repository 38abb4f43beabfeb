#include "backup/Location.h"

#include <string_view>

namespace backup {

Location locationOf(const Site& site) {
  std::string_view file = site.file_name();
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Code segments of a small program lie well inside conventional memory.
  auto segment = static_cast<std::uint16_t>(0x1000 + (hash % 0x7000));
  // The line alone: compilers disagree on the column of a call, and every step is a
  // statement on a line of its own.
  auto offset = static_cast<std::uint16_t>((site.line() * 16) & 0xFFFF);
  return {segment, offset};
}

}  // namespace backup
