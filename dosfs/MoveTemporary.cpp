#include "dosfs/MoveTemporary.h"

#include <algorithm>
#include <cctype>

namespace dosfs {

namespace {

// "~KV" and five letters or digits, extension "$$$": a valid 8.3 name, so that a
// file system without long names (a FAT floppy) can hold it. Earlier versions
// named their temporaries ".kvmove-" and six letters or digits; such leftovers are
// still known.
constexpr std::string_view shortPrefix = "~KV";
constexpr std::string_view shortExtension = ".$$$";
constexpr std::size_t shortLetters = 5;
constexpr std::string_view legacyPrefix = ".kvmove-";
constexpr std::size_t legacyLetters = 6;

bool alphanumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool isShortTemporary(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.size() == shortPrefix.size() + shortLetters + shortExtension.size() &&
         upper.starts_with(shortPrefix) && upper.ends_with(shortExtension) &&
         alphanumeric(std::string_view(upper).substr(shortPrefix.size(), shortLetters));
}

std::string freshShortName() {
  return std::string(shortPrefix) +
         randomLetters(shortLetters, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") +
         std::string(shortExtension);
}

constexpr TemporaryNames moveNames{&isMoveTemporary, &freshShortName};

}  // namespace

bool isMoveTemporary(std::string_view name) {
  return name.starts_with(legacyPrefix) || isShortTemporary(name);
}

bool hasMoveTemporaryForm(std::string_view name) {
  if (!name.starts_with(legacyPrefix)) return isShortTemporary(name);
  return name.size() == legacyPrefix.size() + legacyLetters &&
         alphanumeric(name.substr(legacyPrefix.size()));
}

int createMoveTemporary(const std::string& directory, std::string& path,
                        const TemporaryCreated& created) {
  return createLockedTemporary(directory, moveNames, path, created);
}

bool isStaleMoveTemporary(const std::string& path) {
  return lockStateOf(path) == TemporaryState::stale;
}

void removeStaleMoveTemporaries(const std::string& directory) {
  removeStaleTemporaries(directory, moveNames);
}

}  // namespace dosfs
