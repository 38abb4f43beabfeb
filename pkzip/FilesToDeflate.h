#pragma once
// The files of an update's steps that are to be deflated, in the order of the
// steps, for the deflate pipeline: a step's file is passed over when the check
// finds that its old entry holds it as it is now. The check runs ahead on other
// threads; the list can say whether its next file is known yet without waiting.

#include <cstdint>
#include <optional>
#include <string>

#include "pkzip/RecordSpill.h"
#include "pkzip/UnchangedFiles.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

class FilesToDeflate {
 public:
  // steps: a reader of the plan's steps from the first; check: the plan's, or none
  // when every file is deflated. Pre: both outlive the list.
  FilesToDeflate(RecordSpill::Reader& steps, UnchangedCheck* check, std::string filesDirectory)
      : steps_(steps), check_(check), directory_(std::move(filesDirectory)) {}

  // The next file's host path and listed size; false at the end of the steps (or
  // when they cannot be read). Waits for the check where it must.
  bool next(std::string& path, std::uint64_t& size);
  // Whether next() answers without waiting for the check.
  bool ready();

 private:
  // Reads steps until one whose file is to be deflated, or one whose check is not
  // done yet (with wait false), which is then kept for the next call.
  bool advance(bool wait);

  RecordSpill::Reader& steps_;
  UnchangedCheck* check_;
  std::string directory_;
  std::uint64_t sequence_ = 0;  // of the step after the one held
  std::optional<Step> held_;    // read, not yet passed or given
  bool found_ = false;          // held_ is a file to deflate
  bool ended_ = false;
};

}  // namespace pkzip
