/*
 * Gathers records in one byte array with a list of places, and sorts the places rather than the
 * bytes. When the next record would pass the memory given, the gathered ones go to runs_ as a
 * sorted run. sorted() then either hands out the records still in memory or writes the remainder
 * as a last run and merges. The Merged it returns points back into the sorter, which must stay
 * where it is while records are read.
 */
#include "pkzip/RecordSorter.h"

#include <algorithm>

#include "contract/Expects.h"

namespace pkzip {

namespace {

// Each run is read through a buffer of its share of the memory, within these.
constexpr std::size_t smallestBuffer = 4u << 10;
constexpr std::size_t largestBuffer = 64u << 10;
// No more runs than this are merged at once, so that their buffers stay within
// the memory given however long the list.
constexpr std::size_t mostRuns = 64;

}  // namespace

RecordSorter::RecordSorter(std::string directory, std::size_t heldInMemory, Less less)
    : heldInMemory_(heldInMemory), less_(less), runs_(std::move(directory), 0) {}

void RecordSorter::add(std::string_view record) {
  // A place costs its own bytes and as many again while the places are sorted.
  const std::size_t cost = record.size() + 2 * sizeof(Place);
  // A record larger than the whole allowance is still taken when nothing else is gathered. With
  // 8-byte places and 100 bytes allowed, 30-byte records cost 46 each: two make 92, and the third
  // would make 138, so a run is written first.
  if (!places_.empty() &&
      bytes_.size() + 2 * sizeof(Place) * places_.size() + cost > heldInMemory_) {
    writeRun();
  }
  // The place goes in before the bytes, as its offset is the present end of bytes_.
  places_.push_back(
      {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(record.size())});
  bytes_.insert(bytes_.end(), record.begin(), record.end());
  ++count_;
}

void RecordSorter::sortGathered() {
  // A stable sort keeps equal records in the order added, which the merge relies on within a run.
  std::stable_sort(places_.begin(), places_.end(), [this](const Place& a, const Place& b) {
    return less_(gathered(a), gathered(b));
  });
}

void RecordSorter::writeRun() {
  sortGathered();
  // Noted before the first append: a run's start is also the end of the run before it.
  runStarts_.push_back(runs_.position());
  for (const Place& place : places_) runs_.append(gathered(place));
  bytes_.clear();
  places_.clear();
}

RecordSorter::Merged RecordSorter::sorted() {
  KV_EXPECTS(!sorted_);
  sorted_ = true;
  if (runStarts_.empty()) {
    sortGathered();
  } else if (!places_.empty()) {
    writeRun();
  }
  mergeRuns();
  return Merged(*this, 0, runStarts_.size());
}

std::uint64_t RecordSorter::runEnd(std::size_t run) const {
  return run + 1 < runStarts_.size() ? runStarts_[run + 1] : runs_.position();
}

void RecordSorter::mergeRuns() {
  while (runStarts_.size() > mostRuns && runs_.error() == 0) {
    RecordSpill longer(runs_.directory(), 0);
    std::vector<std::uint64_t> starts;
    std::string record;
    // Groups are of neighbouring runs, so the new runs keep their age order and ties still resolve
    // rightly. 130 runs become three, from 64, 64 and 2.
    for (std::size_t first = 0; first < runStarts_.size(); first += mostRuns) {
      starts.push_back(longer.position());
      Merged group(*this, first, std::min(first + mostRuns, runStarts_.size()));
      while (group.next(record)) longer.append(record);
      if (group.error() != 0) return;  // the last merge meets the failure again and says so
    }
    // Only now, as every group above reads from the old runs_.
    runs_ = std::move(longer);
    runStarts_ = std::move(starts);
  }
}

RecordSorter::Merged::Merged(RecordSorter& sorter, std::size_t first, std::size_t last)
    : sorter_(&sorter) {
  if (sorter.runStarts_.empty()) return;
  if ((error_ = sorter.runs_.error()) != 0) return;
  const std::size_t count = last - first;
  // 1 MiB over 64 runs gives 16 KiB each.
  const std::size_t buffer = std::clamp(sorter.heldInMemory_ / std::max<std::size_t>(1, count),
                                        smallestBuffer, largestBuffer);
  runs_.reserve(count);
  heads_.resize(count);
  for (std::size_t r = 0; r < count; ++r) {
    runs_.push_back(
        sorter.runs_.read(sorter.runStarts_[first + r], sorter.runEnd(first + r), buffer));
    if (runs_.back().next(heads_[r])) {
      heap_.push_back(r);
    } else if ((error_ = runs_.back().error()) != 0) {
      return;
    }
  }
  // The arguments are swapped because the standard heap keeps its greatest element in front, and
  // the least head is wanted there.
  std::make_heap(heap_.begin(), heap_.end(),
                 [this](std::size_t a, std::size_t b) { return lessHead(b, a); });
}

// Whether run a's head comes before run b's: an earlier run's first when equal.
bool RecordSorter::Merged::lessHead(std::size_t a, std::size_t b) const {
  const Less less = sorter_->less_;
  if (less(heads_[a], heads_[b])) return true;
  if (less(heads_[b], heads_[a])) return false;
  return a < b;
}

bool RecordSorter::Merged::next(std::string& record) {
  if (error_ != 0) return false;
  if (sorter_->runStarts_.empty()) {
    if (inMemory_ >= sorter_->places_.size()) return false;
    record.assign(sorter_->gathered(sorter_->places_[inMemory_++]));
    return true;
  }
  if (heap_.empty()) return false;
  const auto after = [this](std::size_t a, std::size_t b) { return lessHead(b, a); };
  // The least run moves to the back, outside the heap, so its head can be replaced before it is
  // pushed in again.
  std::pop_heap(heap_.begin(), heap_.end(), after);
  const std::size_t run = heap_.back();
  record.swap(heads_[run]);
  if (runs_[run].next(heads_[run])) {
    std::push_heap(heap_.begin(), heap_.end(), after);
  } else {
    heap_.pop_back();
    if ((error_ = runs_[run].error()) != 0) return false;
  }
  return true;
}

}  // namespace pkzip
