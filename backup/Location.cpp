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
  auto column = site.column() > 63 ? 63u : site.column();
  auto offset = static_cast<std::uint16_t>((site.line() * 64 + column) & 0xFFFF);
  return {segment, offset};
}

}  // namespace backup
