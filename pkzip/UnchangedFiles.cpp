#include "pkzip/UnchangedFiles.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "hostio/Path.h"
#include "hostio/ReadWrite.h"
#include "pkzip/ByteBuffer.h"
#include "pkzip/Cores.h"
#include "pkzip/EntryFormat.h"
#include "pkzip/EntryRecords.h"
#include "pkzip/ReadOnlyFile.h"
#include "pkzip/WorkRecords.h"

namespace pkzip {

namespace {

// The steps in flight at most (their records only: no file's data is held), and
// how many are read in before the window is filled again.
constexpr std::size_t windowSteps = 4096;
constexpr std::size_t refill = 256;
// Reading from the page cache stops paying beyond about this many threads.
constexpr unsigned mostThreads = 8;
constexpr std::size_t readSize = 256u << 10;

constexpr std::uint16_t unixHost = 3;
constexpr std::uint16_t encryptedFlags = 1u | (1u << 6);
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflatedMethod = 8;

bool checked(const Step& step) {
  return step.hasFile && step.hasOld && step.replaces;
}

// The CRC-32 of the rest of fd, when exactly size bytes are left in it.
std::optional<std::uint32_t> crcOf(int fd, std::uint64_t size, ByteBuffer& buffer) {
  std::uint32_t crc = 0;
  std::uint64_t done = 0;
  for (;;) {
    int error = 0;
    const std::size_t n = hostio::readUpTo(fd, buffer.data(), buffer.size(), error);
    if (error != 0) return std::nullopt;
    if (n == 0) break;
    done += n;
    if (done > size) return std::nullopt;
    crc = libdeflate_crc32(crc, buffer.data(), n);
  }
  if (done != size) return std::nullopt;
  return crc;
}

// Whether the entry's local header says of it what its central record says: its
// name, flags and method, and its CRC where the header holds it (not when a data
// descriptor after the data does).
bool headerAgrees(const OldArchive& old, const OldEntry& entry, const CentralValues& central) {
  std::vector<unsigned char> header(zipformat::localSize + central.name.size());
  int error = 0;
  if (hostio::readAt(old.fd(), header.data(), header.size(), entry.localOffset, error) !=
      header.size()) {
    return false;
  }
  const zipformat::Parsed<zipformat::LocalHeader> parsed = zipformat::LocalHeader::parse(header);
  const zipformat::LocalHeader& local = parsed.record;
  const bool described = (local.flags & zipformat::dataDescriptorFlag) != 0;
  return parsed.ok() && local.flags == central.flags && local.method == central.method &&
         (described || local.crc == central.crc) && local.nameSize == central.name.size() &&
         local.name == central.name;
}

// Whether the step's old entry holds the file at path as a new entry would.
bool holdsFile(const OldArchive& old, const Step& step, const std::string& path,
               std::vector<unsigned char>& record, OldArchive::RecordsAhead& ahead,
               ByteBuffer& buffer) {
  if (old.readRecord(step.old, record, &ahead)) return false;
  const std::optional<CentralValues> entry = centralValues(record);
  if (!entry || entry->name != step.file.name || (entry->madeBy >> 8) != unixHost ||
      (entry->flags & encryptedFlags) != 0 ||
      (entry->method != storedMethod && entry->method != deflatedMethod) ||
      !headerAgrees(old, step.old, *entry)) {
    return false;
  }
  const ReadOnlyFile file(path);
  struct stat info {};
  if (file.check(info)) return false;
  if (static_cast<std::uint64_t>(info.st_size) != entry->uncompressed ||
      dosTime(info.st_mtime) != entry->modified ||
      (entry->attributes >> 16) != (info.st_mode & 0xFFFFu)) {
    return false;
  }
  const std::optional<std::uint32_t> crc = crcOf(file.fd(), entry->uncompressed, buffer);
  return crc && *crc == entry->crc;
}

// The window of steps: read in by the check's own thread, their files checked by
// the workers in the order of the steps, each result told in order as its step
// leaves the window.
class Checker {
 public:
  // told: called, without the check's lock, each time results come.
  Checker(const OldArchive& old, const std::string& directory, std::function<void()> told)
      : old_(old), directory_(directory), told_(std::move(told)) {
    const unsigned threads = std::min(workerThreads(), mostThreads);
    try {
      for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // fewer threads than cores: the ones started do it all
    }
  }
  ~Checker() {
    stop();
    workers_.clear();  // joins them
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  bool started() const { return !workers_.empty(); }

  // Checks the steps of in, in order, until their end or stop().
  void run(RecordSpill::Reader& in);
  // Whether the step at sequence (0 the first) holds its file: waits for its result.
  // A step the check never reached (stopped, or the list could not be read) does not.
  bool holds(std::uint64_t sequence);
  // The same, without waiting: nothing when the result is not there yet.
  std::optional<bool> heldNow(std::uint64_t sequence);
  void stop();

 private:
  struct Item {
    Step step;
    bool done = false;  // checked, or not to be checked
    bool holds = false;
  };

  void work();
  // Moves the next step to check to claim_, if there is one. Pre: mutex_ held.
  bool claimable();
  // Reads up to refill steps into the window; false at the end of in.
  bool readIn(RecordSpill::Reader& in);

  const OldArchive& old_;
  const std::string& directory_;
  const std::function<void()> told_;
  std::mutex mutex_;
  std::condition_variable work_;     // workers wait for a step to check
  std::condition_variable done_;     // run waits for the window's first step
  std::condition_variable results_;  // holds waits for a step's result
  std::deque<Item> window_;
  std::uint64_t first_ = 0;  // the sequence number of window_.front()
  std::uint64_t claim_ = 0;  // of the next step a worker may take
  std::vector<bool> held_;   // the result of every step before first_
  bool finished_ = false;    // no result comes any more
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

void Checker::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  done_.notify_all();
}

bool Checker::claimable() {
  claim_ = std::max(claim_, first_);
  while (claim_ - first_ < window_.size() && window_[claim_ - first_].done) ++claim_;
  return claim_ - first_ < window_.size();
}

void Checker::work() {
  std::vector<unsigned char> record;
  OldArchive::RecordsAhead ahead;  // this worker's steps come in the directory's order
  ByteBuffer buffer(readSize);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || claimable(); });
    if (stopping_) return;
    const std::uint64_t sequence = claim_++;
    const Step step = window_[sequence - first_].step;
    lock.unlock();
    const bool holds =
        holdsFile(old_, step, hostio::pathIn(directory_, step.file.name), record, ahead, buffer);
    lock.lock();
    Item& item = window_[sequence - first_];
    item.done = true;
    item.holds = holds;
    if (sequence == first_) done_.notify_one();
  }
}

bool Checker::readIn(RecordSpill::Reader& in) {
  std::vector<Item> fresh;
  std::string record;
  bool more = true;
  while (fresh.size() < refill && (more = in.next(record))) {
    Item item;
    item.step = decodeStep(record);
    item.done = !checked(item.step);
    fresh.push_back(std::move(item));
  }
  const bool anyToCheck =
      std::any_of(fresh.begin(), fresh.end(), [](const Item& item) { return !item.done; });
  {
    const std::lock_guard lock(mutex_);
    for (Item& item : fresh) window_.push_back(std::move(item));
  }
  if (anyToCheck) work_.notify_all();
  return more;
}

void Checker::run(RecordSpill::Reader& in) {
  bool more = true;
  for (;;) {
    bool room = false;
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] {
        return stopping_ || (more && window_.size() + refill <= windowSteps) ||
               (!window_.empty() && window_.front().done) || (!more && window_.empty());
      });
      bool told = false;
      while (!window_.empty() && window_.front().done) {
        held_.push_back(window_.front().holds);
        window_.pop_front();
        ++first_;
        told = true;
      }
      if (stopping_ || (!more && window_.empty())) {
        finished_ = true;
        results_.notify_all();
        lock.unlock();
        if (told_) told_();
        return;
      }
      if (told) results_.notify_all();
      room = more && window_.size() + refill <= windowSteps;
      lock.unlock();
      if (told && told_) told_();
    }
    if (room) more = readIn(in);
  }
}

std::optional<bool> Checker::heldNow(std::uint64_t sequence) {
  const std::lock_guard lock(mutex_);
  if (sequence < held_.size()) return held_[sequence];
  if (finished_) return false;
  return std::nullopt;
}

bool Checker::holds(std::uint64_t sequence) {
  std::unique_lock lock(mutex_);
  results_.wait(lock, [&] { return finished_ || sequence < held_.size(); });
  return sequence < held_.size() && held_[sequence];
}

}  // namespace

struct UnchangedCheck::Running {
  Running(const EntryPlan& plan, const OldArchive& old, const std::string& filesDirectory,
          std::function<void()> told)
      : steps(plan.steps.read()), checker(old, filesDirectory, std::move(told)) {}
  RecordSpill::Reader steps;
  Checker checker;
  std::jthread thread;  // last: joined before the rest goes
};

UnchangedCheck::UnchangedCheck(const EntryPlan& plan, const OldArchive& old,
                               const std::string& filesDirectory, std::function<void()> told) {
  if (plan.files == 0 || old.entryCount() == 0) return;
  auto running = std::make_unique<Running>(plan, old, filesDirectory, std::move(told));
  if (!running->checker.started()) return;  // every file is packed, as without the check
  Running& r = *running;
  try {
    r.thread = std::jthread([&r] { r.checker.run(r.steps); });
  } catch (const std::system_error&) {
    return;
  }
  running_ = std::move(running);
}

UnchangedCheck::~UnchangedCheck() {
  if (running_) running_->checker.stop();
}

bool UnchangedCheck::holds(std::uint64_t sequence, const Step& step) {
  return running_ && checked(step) && running_->checker.holds(sequence);
}

std::optional<bool> UnchangedCheck::heldNow(std::uint64_t sequence, const Step& step) {
  if (!running_ || !checked(step)) return false;
  return running_->checker.heldNow(sequence);
}

int UnchangedCheck::error() const {
  return running_ ? running_->steps.error() : 0;
}

}  // namespace pkzip
