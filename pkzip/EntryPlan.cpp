#include "pkzip/EntryPlan.h"

#include <limits>

#include "dosfs/DosPath.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

namespace {

// The steps of files no old entry names go after every old entry's place, in the
// files' order.
constexpr std::uint64_t afterAll = std::numeric_limits<std::uint64_t>::max();

// Goes through the joined list a name at a time, placing each step.
class Planner {
 public:
  // The steps go to placed; the files and the names held twice are counted in plan.
  Planner(RecordSorter& placed, EntryPlan& plan) : placed_(placed), plan_(plan) {}

  // record: an encoded PlanInput, in planInputLess's order.
  void take(std::string_view record) {
    const PlanInput input = decodePlanInput(record);
    const std::string_view name = input.name;
    if (open_ && dosfs::compareDosNames(key_, name) != 0) close();
    if (!open_) {
      open_ = true;
      key_ = name;
      count_ = 0;
      files_ = 0;
    }
    const std::uint64_t at = input.order;
    if (!input.isFile) {
      const OldEntry& entry = input.old;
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
    step.file.size = input.size;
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
    placed_.add(encodePlacedStep(where, then, step));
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

Outcome planEntries(const OldEntries& old, RecordSorter& files, EntryPlan& plan) {
  const std::string& workDirectory = plan.steps.directory();
  RecordSorter placed(workDirectory, listMemory, placedStepLess);
  int listError = 0;  // the first of the lists' kept errors
  {
    RecordSorter joined(workDirectory, listMemory, planInputLess);
    if (old) {
      Outcome failure = old([&](const OldEntry& entry, std::string_view name) {
        joined.add(encodePlanInput({false, entry.index, entry, 0, name}));
      });
      if (failure) return failure;
    }
    RecordSorter::Merged byName = files.sorted();
    std::string record;
    for (std::uint64_t f = 0; byName.next(record); ++f) {
      const FileToPack file = decodeFile(record);
      joined.add(encodePlanInput({true, f, {}, file.size, file.name}));
    }
    Planner planner(placed, plan);
    RecordSorter::Merged together = joined.sorted();
    while (together.next(record)) planner.take(record);
    planner.close();
    listError = byName.error() != 0 ? byName.error() : together.error();
  }
  RecordSorter::Merged inOrder = placed.sorted();
  std::string record;
  while (inOrder.next(record)) plan.steps.append(decodePlacedStep(record).step);
  if (listError == 0) listError = inOrder.error() != 0 ? inOrder.error() : plan.steps.error();
  return failureOf(workListFailure, listError);
}

}  // namespace pkzip
