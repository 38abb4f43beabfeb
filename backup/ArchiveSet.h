/*
 * Gives the archive sets one order that serves both for looping and for indexing.
 */
#pragma once
// The six archive sets, always in this order.

#include <array>
#include <string_view>

namespace backup {

// The values count from 0 and index the name table and the session's move commands, so a set added
// or moved here must be matched there.
enum class ArchiveSet { Main, Data, Logs, Menu, Misc, Msgs };

constexpr std::array<ArchiveSet, 6> allArchiveSets = {ArchiveSet::Main, ArchiveSet::Data,
                                                      ArchiveSet::Logs, ArchiveSet::Menu,
                                                      ArchiveSet::Misc, ArchiveSet::Msgs};

constexpr std::string_view archiveName(ArchiveSet set) {
  constexpr std::array<std::string_view, 6> names = {"MAIN", "DATA", "LOGS",
                                                     "MENU", "MISC", "MSGS"};
  return names[static_cast<std::size_t>(set)];
}

}  // namespace backup
