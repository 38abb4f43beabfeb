#pragma once
// Finds, while an update is written, the files that their old entry already holds
// as they are now, so that the entry is kept byte for byte instead of the file
// being deflated again. An entry holds its file when its name is the file's, its
// size, DOS time and mode are the file's, it is stored or deflated without
// encryption, its local header agrees with its central record, and the CRC-32 of
// the file's data read now is its CRC: a file whose
// data changed while its size and time did not is deflated anew. A file that
// cannot be read for the check is left to be packed, which says why it cannot be.
// The files are read on the machine's cores, a bounded window of steps at a time,
// ahead of the writer, which asks for each step's result as it reaches the step.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pkzip/EntryPlan.h"
#include "pkzip/Failure.h"
#include "pkzip/OldArchive.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

class UnchangedCheck {
 public:
  // Starts checking plan.steps (read by a reader of its own) against old, the files
  // being in filesDirectory; told, when given, is called on the check's thread each
  // time results come (without the check's lock: it may ask heldNow). Pre: plan and
  // old outlive the check.
  UnchangedCheck(const EntryPlan& plan, const OldArchive& old, const std::string& filesDirectory,
                 std::function<void()> told = {});
  ~UnchangedCheck();
  UnchangedCheck(const UnchangedCheck&) = delete;
  UnchangedCheck& operator=(const UnchangedCheck&) = delete;

  // Whether the step at sequence in plan.steps (0 the first) is a file its old
  // entry holds as it is now: that entry is then kept, and the file counted as
  // packed. Waits for the step's check. A step that was not checked (the list
  // could not be read to it) does not hold its file: the file is packed.
  bool holds(std::uint64_t sequence, const Step& step);
  // The same, without waiting: nothing when the step's check is not done yet.
  std::optional<bool> heldNow(std::uint64_t sequence, const Step& step);
  // The errno of the check's reading of the steps, 0 when it read them all.
  int error() const;

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace pkzip
