#include "pkzip/EntryPlan.h"

#include <algorithm>
#include <limits>

#include "pkzip/RecordFields.h"
#include "pkzip/WorkRecords.h"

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

// The old entries and the files together, by DOS name; of one name the old
// entries first, in their order in the directory, then the files in theirs. A
// record: its kind, its place, the entry or the file's size, and its name.
enum Kind : std::uint8_t { oldKind = 0, fileKind = 1 };
constexpr std::size_t oldHeader = 1 + 8 + oldEntrySize;
constexpr std::size_t fileHeader = 1 + 8 + 8;

std::string_view joinedName(std::string_view record) {
  return record.substr(std::min(record.size(), record[0] == oldKind ? oldHeader : fileHeader));
}

bool joinLess(std::string_view a, std::string_view b) {
  if (const int c = compareDosNames(joinedName(a), joinedName(b)); c != 0) return c < 0;
  FieldReader x(a);
  FieldReader y(b);
  const std::uint8_t kindA = x.u8();
  const std::uint8_t kindB = y.u8();
  if (kindA != kindB) return kindA < kindB;
  return x.u64() < y.u64();
}

// The steps by their place in the new archive (lessByLeadingNumbers): the place of
// an old entry in the directory (then their order there), or after them all in the
// files' order.
constexpr std::uint64_t afterAll = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t placeSize = 16;

// Goes through the joined list a name at a time, placing each step.
class Planner {
 public:
  // The steps go to placed; the files and the names held twice are counted in plan.
  Planner(RecordSorter& placed, EntryPlan& plan) : placed_(placed), plan_(plan) {}

  void take(std::string_view record) {
    const std::string_view name = joinedName(record);
    if (open_ && compareDosNames(key_, name) != 0) close();
    if (!open_) {
      open_ = true;
      key_ = name;
      count_ = 0;
      files_ = 0;
    }
    FieldReader in(record);
    const std::uint8_t kind = in.u8();
    const std::uint64_t at = in.u64();
    if (kind == oldKind) {
      const OldEntry entry = takeOldEntry(in);
      if (count_ == 0) first_ = at;
      if (count_ == 0 || entry.modified >= survivor_.modified) {
        survivor_ = entry;
        survivorName_ = name;
      }
      ++count_;
      return;
    }
    Step step;
    step.hasFile = true;
    step.file.size = in.u64();
    step.file.name = name;
    ++plan_.files;
    plan_.fileBytes += step.file.size;
    if (count_ == 0) {
      place(afterAll, at, step);
      return;
    }
    step.replaces = true;
    step.hasOld = files_ == 0;  // the first keeps the old entry should it fail
    if (step.hasOld) step.old = survivor_;
    place(first_, files_++, step);
  }

  void close() {
    if (!open_) return;
    open_ = false;
    if (count_ > 0 && files_ == 0) {
      Step step;
      step.hasOld = true;
      step.old = survivor_;
      place(survivor_.index, 0, step);
    }
    if (count_ > 1) plan_.duplicates.add(encodeDuplicate({survivorName_, count_, files_ > 0}));
  }

 private:
  void place(std::uint64_t where, std::uint64_t then, const Step& step) {
    std::string record;
    FieldWriter(record).u64(where).u64(then).text(encodeStep(step));
    placed_.add(record);
  }

  RecordSorter& placed_;
  EntryPlan& plan_;
  bool open_ = false;
  std::string key_;
  std::uint64_t count_ = 0;  // old entries of the name
  std::uint64_t files_ = 0;  // files of the name, after old entries
  std::uint64_t first_ = 0;
  OldEntry survivor_;  // the newest
  std::string survivorName_;
};

}  // namespace

EntryPlan::EntryPlan(const std::string& workDirectory)
    : steps(workDirectory, listMemory), duplicates(workDirectory, listMemory, duplicateNameLess) {}

Outcome planEntries(OldArchive* old, RecordSorter& files, EntryPlan& plan) {
  const std::string& workDirectory = plan.steps.directory();
  RecordSorter placed(workDirectory, listMemory, lessByLeadingNumbers);
  int listError = 0;  // the first of the lists' kept errors
  {
    RecordSorter joined(workDirectory, listMemory, joinLess);
    if (old != nullptr) {
      Outcome failure =
          old->readEntries(workDirectory, [&](const OldEntry& entry, std::string_view name) {
            std::string record;
            FieldWriter out(record);
            out.u8(oldKind).u64(entry.index);
            putOldEntry(out, entry);
            out.text(name);
            joined.add(record);
          });
      if (failure) return failure;
    }
    RecordSorter::Merged byName = files.sorted();
    std::string record;
    for (std::uint64_t f = 0; byName.next(record); ++f) {
      const FileToPack file = decodeFile(record);
      std::string joinedRecord;
      FieldWriter(joinedRecord).u8(fileKind).u64(f).u64(file.size).text(file.name);
      joined.add(joinedRecord);
    }
    Planner planner(placed, plan);
    RecordSorter::Merged together = joined.sorted();
    while (together.next(record)) planner.take(record);
    planner.close();
    listError = byName.error() != 0 ? byName.error() : together.error();
  }
  RecordSorter::Merged inOrder = placed.sorted();
  std::string record;
  while (inOrder.next(record)) plan.steps.append(std::string_view(record).substr(placeSize));
  if (listError == 0) listError = inOrder.error() != 0 ? inOrder.error() : plan.steps.error();
  return failureOf(workListFailure, listError);
}

}  // namespace pkzip
