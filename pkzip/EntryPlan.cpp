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

// The plan made in its phases: the old entries grouped by name, the files matched
// to the groups they replace, then the steps and the names held more than once.
class Planner {
 public:
  Planner(const OldArchive* old, const std::vector<OldEntry>& entries,
          const std::vector<FileToPack>& files)
      : old_(old), entries_(entries), files_(files) {}

  EntryPlan plan() {
    const std::vector<std::uint32_t> oldOrder =
        byDosName(entries_.size(), [&](std::uint32_t i) { return oldName(i); });
    fileOrder_ = byDosName(files_.size(), [&](std::uint32_t i) { return fileName(i); });
    group(oldOrder);
    match();
    EntryPlan plan;
    plan.steps = steps();
    plan.duplicates = duplicates();
    return plan;
  }

 private:
  std::string_view oldName(std::uint32_t i) const { return old_->name(entries_[i]); }
  std::string_view fileName(std::uint32_t i) const { return files_[i].name; }

  void group(const std::vector<std::uint32_t>& oldOrder) {
    groupOf_.resize(entries_.size());
    for (const std::uint32_t i : oldOrder) {
      if (groups_.empty() || compareDosNames(oldName(groups_.back().first), oldName(i)) != 0) {
        groups_.push_back({i, i, 0, 0, 0});
      }
      Group& group = groups_.back();
      ++group.count;
      if (entries_[i].modified >= entries_[group.survivor].modified) group.survivor = i;
      groupOf_[i] = static_cast<std::uint32_t>(groups_.size() - 1);
    }
  }

  void match() {
    replacing_.assign(files_.size(), false);
    for (std::size_t g = 0, k = 0; g < groups_.size() && k < fileOrder_.size();) {
      const int c = compareDosNames(oldName(groups_[g].first), fileName(fileOrder_[k]));
      if (c < 0) {
        ++g;
      } else if (c > 0) {
        ++k;
      } else {
        groups_[g].files = static_cast<std::uint32_t>(k);
        while (k < fileOrder_.size() &&
               compareDosNames(oldName(groups_[g].first), fileName(fileOrder_[k])) == 0) {
          replacing_[fileOrder_[k++]] = true;
          ++groups_[g].fileCount;
        }
        ++g;
      }
    }
  }

  std::vector<Step> steps() const {
    std::size_t kept = 0;
    for (const Group& group : groups_) kept += group.fileCount == 0 ? 1 : 0;
    std::vector<Step> steps;
    steps.reserve(kept + files_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      const Group& group = groups_[groupOf_[i]];
      if (group.fileCount > 0 && i == group.first) {
        for (std::size_t f = 0; f < group.fileCount; ++f) {
          steps.push_back(
              {fileOrder_[group.files + f], f == 0 ? group.survivor : Step::none, true});
        }
      } else if (group.fileCount == 0 && i == group.survivor) {
        steps.push_back({Step::none, i, false});
      }
    }
    for (std::uint32_t f = 0; f < files_.size(); ++f) {
      if (!replacing_[f]) steps.push_back({f, Step::none, false});
    }
    return steps;
  }

  std::vector<Duplicate> duplicates() const {
    std::vector<Duplicate> duplicates;
    for (const Group& group : groups_) {
      if (group.count > 1) {
        duplicates.push_back(
            {std::string(oldName(group.survivor)), group.count, group.fileCount > 0});
      }
    }
    std::sort(duplicates.begin(), duplicates.end(),
              [](const Duplicate& a, const Duplicate& b) { return a.name < b.name; });
    return duplicates;
  }

  const OldArchive* old_;
  const std::vector<OldEntry>& entries_;
  const std::vector<FileToPack>& files_;
  std::vector<std::uint32_t> fileOrder_;
  std::vector<Group> groups_;
  std::vector<std::uint32_t> groupOf_;
  std::vector<bool> replacing_;
};

}  // namespace

EntryPlan planEntries(const OldArchive* old, const std::vector<FileToPack>& files) {
  static const std::vector<OldEntry> noEntries;
  return Planner(old, old != nullptr ? old->entries() : noEntries, files).plan();
}

}  // namespace pkzip
