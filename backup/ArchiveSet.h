#pragma once
// The six archive sets, always in this order.

#include <array>
#include <string_view>

namespace backup {

enum class ArchiveSet { MAIN, DATA, LOGS, MENU, MISC, MSGS };

constexpr std::array<ArchiveSet, 6> allArchiveSets = {ArchiveSet::MAIN, ArchiveSet::DATA,
                                                      ArchiveSet::LOGS, ArchiveSet::MENU,
                                                      ArchiveSet::MISC, ArchiveSet::MSGS};

constexpr std::string_view archiveName(ArchiveSet set) {
  constexpr std::array<std::string_view, 6> names = {"MAIN", "DATA", "LOGS",
                                                     "MENU", "MISC", "MSGS"};
  return names[static_cast<std::size_t>(set)];
}

}  // namespace backup
