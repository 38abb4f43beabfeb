#include "pkzip/EntryPlan.h"

#include <algorithm>

#include "pkzip/OldArchive.h"

namespace pkzip {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The order of DOS names: as their upper-case spellings compare.
int compareDosNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(upper(a[i]));
    const auto y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Indices 0..count-1 ordered by the DOS name nameOf gives, then by index.
template <typename NameOf>
std::vector<std::uint32_t> byDosName(std::size_t count, NameOf nameOf) {
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = compareDosNames(nameOf(a), nameOf(b));
    return c != 0 ? c < 0 : a < b;
  });
  return order;
}

// The old entries of one name.
struct Group {
  std::uint32_t first = 0;     // the first in the directory
  std::uint32_t survivor = 0;  // the one kept when no file replaces them: the newest
  std::uint32_t count = 0;
  std::uint32_t files = 0;      // where its files start in the files' name order
  std::uint32_t fileCount = 0;  // the files that replace it
};

}  // namespace

EntryPlan planEntries(const OldArchive* old, const std::vector<FileToPack>& files) {
  EntryPlan plan;
  const std::vector<OldEntry> noEntries;
  const std::vector<OldEntry>& entries = old != nullptr ? old->entries() : noEntries;
  auto oldName = [&](std::uint32_t i) { return old->name(entries[i]); };
  auto fileName = [&](std::uint32_t i) { return std::string_view(files[i].name); };
  const std::vector<std::uint32_t> oldOrder = byDosName(entries.size(), oldName);
  const std::vector<std::uint32_t> fileOrder = byDosName(files.size(), fileName);

  std::vector<Group> groups;
  std::vector<std::uint32_t> groupOf(entries.size());
  for (std::size_t k = 0; k < oldOrder.size(); ++k) {
    const std::uint32_t i = oldOrder[k];
    if (groups.empty() || compareDosNames(oldName(groups.back().first), oldName(i)) != 0) {
      groups.push_back({i, i, 0, 0, 0});
    }
    Group& group = groups.back();
    ++group.count;
    if (entries[i].modified >= entries[group.survivor].modified) group.survivor = i;
    groupOf[i] = static_cast<std::uint32_t>(groups.size() - 1);
  }
  std::vector<bool> replacing(files.size(), false);
  for (std::size_t g = 0, k = 0; g < groups.size() && k < fileOrder.size();) {
    const int c = compareDosNames(oldName(groups[g].first), fileName(fileOrder[k]));
    if (c < 0) {
      ++g;
    } else if (c > 0) {
      ++k;
    } else {
      groups[g].files = static_cast<std::uint32_t>(k);
      while (k < fileOrder.size() &&
             compareDosNames(oldName(groups[g].first), fileName(fileOrder[k])) == 0) {
        replacing[fileOrder[k++]] = true;
        ++groups[g].fileCount;
      }
      ++g;
    }
  }

  std::size_t kept = 0;
  for (const Group& group : groups) kept += group.fileCount == 0 ? 1 : 0;
  plan.steps.reserve(kept + files.size());
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const Group& group = groups[groupOf[i]];
    if (group.fileCount > 0 && i == group.first) {
      for (std::size_t f = 0; f < group.fileCount; ++f) {
        plan.steps.push_back(
            {fileOrder[group.files + f], f == 0 ? group.survivor : Step::none, true});
      }
    } else if (group.fileCount == 0 && i == group.survivor) {
      plan.steps.push_back({Step::none, i, false});
    }
  }
  for (std::uint32_t f = 0; f < files.size(); ++f) {
    if (!replacing[f]) plan.steps.push_back({f, Step::none, false});
  }
  for (const Group& group : groups) {
    if (group.count > 1) {
      plan.duplicates.push_back(
          {std::string(oldName(group.survivor)), group.count, group.fileCount > 0});
    }
  }
  std::sort(plan.duplicates.begin(), plan.duplicates.end(),
            [](const Duplicate& a, const Duplicate& b) { return a.name < b.name; });
  return plan;
}

}  // namespace pkzip
