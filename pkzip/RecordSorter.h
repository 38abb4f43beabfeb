#pragma once
// Records sorted in bounded memory: gathered until they fill the memory given,
// then sorted and written out as a run to a file of no name; read back as the
// runs merged. A list that fits in memory never touches the disk. Records that
// compare equal come back in the order they were added.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/RecordSpill.h"

namespace pkzip {

class RecordSorter {
 public:
  using Less = bool (*)(std::string_view, std::string_view);

  // directory: where runs may be written (the archive's own); heldInMemory: the
  // bytes of records (and their places) gathered before a run is written.
  RecordSorter(std::string directory, std::size_t heldInMemory, Less less);
  RecordSorter(RecordSorter&&) = default;
  RecordSorter& operator=(RecordSorter&&) = default;

  void add(std::string_view record);
  std::uint64_t count() const { return count_; }

  // The records in order: read once, after the last one is added.
  class Merged {
   public:
    // The next record, false at the end or on a failed read (error() tells).
    bool next(std::string& record);
    int error() const { return error_; }

   private:
    friend class RecordSorter;
    // The runs first to last of the sorter's, or its gathered records when it wrote none.
    Merged(RecordSorter& sorter, std::size_t first, std::size_t last);
    bool lessHead(std::size_t a, std::size_t b) const;

    RecordSorter* sorter_;
    std::size_t inMemory_ = 0;  // the next of the gathered records, when nothing was written
    std::vector<RecordSpill::Reader> runs_;
    std::vector<std::string> heads_;  // each run's next record
    std::vector<std::size_t> heap_;   // the runs with a record left, least head first
    int error_ = 0;
  };
  // Pre: called once.
  Merged sorted();

 private:
  struct Place {
    std::uint32_t at;
    std::uint32_t length;
  };
  std::string_view gathered(const Place& place) const {
    return {bytes_.data() + place.at, place.length};
  }
  void sortGathered();
  void writeRun();
  // Merges the runs a group at a time into fewer, longer ones, until few are left.
  void mergeRuns();
  std::uint64_t runEnd(std::size_t run) const;

  std::size_t heldInMemory_;
  Less less_;
  std::vector<char> bytes_;
  std::vector<Place> places_;
  RecordSpill runs_;
  std::vector<std::uint64_t> runStarts_;
  bool sorted_ = false;  // sorted() has run
  std::uint64_t count_ = 0;
};

}  // namespace pkzip
