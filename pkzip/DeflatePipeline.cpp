#include "pkzip/DeflatePipeline.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "pkzip/Cores.h"

namespace pkzip {

namespace {

// The window: units are handed out while the bytes they hold (read and deflated)
// stay within the budget. A unit is counted at the most it may hold while it is
// deflated, then at what it holds until it is written. A file is never held whole
// beyond wholeLimit: larger ones go in pieces, so the work in flight stays many
// units whatever the sizes of the files. The window and what the run holds besides
// it (the lists of files and entries) share one budget, so that a run of very many
// entries deflates in a smaller window instead of taking more memory.
constexpr std::uint64_t sharedBudget = 40u << 20;
constexpr std::uint64_t largestWindow = 16u << 20;
constexpr std::uint64_t smallestWindow = 4u << 20;
constexpr std::uint64_t unitOverhead = 1024;
// Small files are handed out up to this many, of up to this many bytes, at a time.
constexpr std::size_t batchFiles = 64;
constexpr std::uint64_t batchBytes = 256u << 10;
// A file larger than wholeLimit, or one that would keep one core busy well after
// the others have done the rest, is deflated in pieces on many cores at once, so
// that one big file no longer decides how long the whole takes, nor how much
// memory it needs. Its pieces lose the matches across their cuts: a piece is
// large enough that this costs little.
constexpr std::uint64_t wholeLimit = 4u << 20;
constexpr std::uint64_t pieceSize = 256u << 10;
constexpr std::uint64_t pieceMinimum = 2 * pieceSize;
constexpr std::uint64_t bytesPerThread = 256u << 10;
// A thread holds its compressor (some 660 KiB at level 6), the buffers it keeps and
// the state that walks a piece's blocks: about a mebibyte. The threads share this
// much, so that a machine of very many cores does not take more memory.
constexpr std::uint64_t threadMemory = 1u << 20;
constexpr std::uint64_t threadsBudget = 16u << 20;

constexpr const char* lostFile = "the list of files to pack could not be read";

// Whether a file of size goes in pieces: when it is large, or when deflating it
// whole would take more than twice as long as the other files (others bytes)
// spread over the other threads.
bool inPieces(std::uint64_t size, std::uint64_t others, std::uint64_t threads) {
  if (size > wholeLimit) return true;
  return size >= pieceMinimum && threads > 1 && size * (threads - 1) > 2 * others;
}

}  // namespace

DeflatePipeline::DeflatePipeline(FileSource source, std::uint64_t files, std::uint64_t bytes,
                                 int level, std::uint64_t heldElsewhere,
                                 const PieceReading& reading, SourceReady ready)
    : source_(std::move(source)),
      files_(files),
      level_(level),
      reading_(reading),
      window_(std::clamp(sharedBudget - std::min(sharedBudget, heldElsewhere), smallestWindow,
                         largestWindow)),
      total_(bytes),
      sourceReady_(std::move(ready)) {
  // A thread for each core, as far as their memory allows; as a thread costs its
  // start and its compressor's tables, one for each bytesPerThread of work at most.
  threads_ = static_cast<unsigned>(
      std::min<std::uint64_t>({workerThreads(), threadsBudget / threadMemory,
                               std::max<std::uint64_t>(1, total_ / bytesPerThread)}));
  try {
    for (unsigned t = 0; t < threads_; ++t) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    if (workers_.empty()) throw;  // fewer threads than cores: the ones started do it all
  }
}

DeflatePipeline::~DeflatePipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  workers_.clear();  // joins them
}

// Keeps the files of the next unit taken ahead: a batch and the one after it.
void DeflatePipeline::takeAhead() {
  while (ahead_.size() <= batchFiles && listed_ < files_ &&
         (ahead_.empty() || !sourceReady_ || sourceReady_())) {
    Listed file;
    if (!source_(file.path, file.size)) file = {};
    ahead_.push_back(std::move(file));
    ++listed_;
  }
}

bool DeflatePipeline::moreUnits() {
  return nextFile_ < files_;
}

bool DeflatePipeline::piecesOf(std::uint64_t size) const {
  if (sourceReady_) return inPieces(size, 0, threads_);  // at most total_: the others unknown
  return inPieces(size, total_ - size, threads_);
}

DeflatePipeline::Unit DeflatePipeline::peekUnit() {
  takeAhead();
  Unit unit;
  const std::uint64_t size = ahead_.front().size;
  if (!piecesOf(size)) {
    // Small files after it go with it, so that taking work costs little a file.
    unit.length = size;
    while (unit.count < ahead_.size() && unit.count < batchFiles) {
      const std::uint64_t next = ahead_[unit.count].size;
      if (unit.length + next > batchBytes || piecesOf(next)) break;
      unit.length += next;
      ++unit.count;
    }
    unit.last = true;
    return unit;
  }
  unit.pieces = (size + pieceSize - 1) / pieceSize;
  unit.offset = nextPiece_ * pieceSize;
  unit.length = std::min(pieceSize, size - unit.offset);
  unit.last = nextPiece_ + 1 == unit.pieces;
  return unit;
}

std::uint64_t DeflatePipeline::costOf(const Unit& unit) {
  return 2 * unit.length + unitOverhead * unit.count;
}

// A thread's compressors: made once, used for every unit it takes. One that could
// not be made hands its units back as not enough memory.
struct DeflatePipeline::Deflaters {
  std::optional<FileDeflater> whole;
  std::optional<PieceDeflater> parts;
};

void DeflatePipeline::work() {
  Deflaters deflaters;
  try {
    deflaters.whole.emplace(level_);
    deflaters.parts.emplace(deflaters.whole->compressor(), reading_);
  } catch (const std::bad_alloc&) {
    // As above: its units come back unread.
  }
  std::uint64_t sequence = 0;
  while (const std::optional<Unit> unit = claimUnit(sequence)) {
    Slot done{*unit, true, 0, {}, {}};
    deflateUnit(deflaters, done);
    settleUnit(sequence, std::move(done));
  }
}

std::optional<DeflatePipeline::Unit> DeflatePipeline::claimUnit(std::uint64_t& sequence) {
  std::unique_lock lock(mutex_);
  ++waitingForRoom_;
  // A source that may have to wait for its next file is asked only once it has one:
  // until then the thread waits, the lock let go, for sourceChanged() (and looks
  // again now and then whatever comes).
  const auto listable = [&] {
    return !sourceReady_ || !ahead_.empty() || listed_ >= files_ || sourceReady_();
  };
  const auto claimable = [&] {
    return stopping_ || !moreUnits() ||
           (listable() && (reserved_ == 0 || reserved_ + costOf(peekUnit()) <= window_));
  };
  while (!claimable()) {
    if (sourceReady_) {
      room_.wait_for(lock, std::chrono::milliseconds(20));
    } else {
      room_.wait(lock);
    }
  }
  --waitingForRoom_;
  if (stopping_ || !moreUnits()) return std::nullopt;
  Unit unit = peekUnit();
  if (unit.pieces == 0) {
    for (std::size_t k = 0; k < unit.count; ++k) {
      unit.paths.push_back(std::move(ahead_.front().path));
      ahead_.pop_front();
    }
  } else {
    unit.paths.push_back(ahead_.front().path);
    if (unit.last) ahead_.pop_front();
  }
  if (unit.last) {
    nextFile_ += unit.count;
    nextPiece_ = 0;
  } else {
    ++nextPiece_;
  }
  sequence = firstSlot_ + slots_.size();
  slots_.push_back(Slot{unit, false, costOf(unit), {}, {}});
  reserved_ += costOf(unit);
  return unit;
}

void DeflatePipeline::deflateUnit(Deflaters& deflaters, Slot& slot) {
  const Unit& unit = slot.unit;
  slot.reserved = unitOverhead * unit.count;
  if (unit.pieces == 0) {
    slot.batch.resize(unit.count);
    for (std::size_t k = 0; k < unit.count; ++k) {
      PackedData& data = slot.batch[k];
      try {
        if (unit.paths[k].empty()) {
          data.problem = lostFile;
        } else if (deflaters.whole) {
          data = deflaters.whole->pack(unit.paths[k]);
        }
      } catch (const std::bad_alloc&) {
        data = {};
      }
      if (!data.readable && data.problem.empty()) data.problem = "not enough memory";
      slot.reserved += data.bytes.size();
    }
    return;
  }
  PackedPiece& piece = slot.piece;
  try {
    if (unit.paths[0].empty()) {
      piece.problem = lostFile;
    } else if (deflaters.parts) {
      piece = deflaters.parts->pack(unit.paths[0], unit.offset, unit.length, unit.last);
    }
  } catch (const std::bad_alloc&) {
    piece = {};
  } catch (const std::logic_error& failure) {
    piece = {};
    piece.problem = failure.what();
  }
  if (!piece.readable && piece.problem.empty()) piece.problem = "not enough memory";
  piece.last = unit.last;
  slot.reserved += piece.deflated.size();
}

// The unit's slot takes what was deflated, counted at the bytes it holds now.
void DeflatePipeline::settleUnit(std::uint64_t sequence, Slot done) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[sequence - firstSlot_];
  const bool front = sequence == firstSlot_;
  const bool freed = done.reserved < slot.reserved && waitingForRoom_ > 0;
  reserved_ = reserved_ - slot.reserved + done.reserved;
  slot = std::move(done);
  lock.unlock();
  if (front) ready_.notify_one();  // the writer waits for the front slot alone
  if (freed) room_.notify_all();
}

// The lock is taken and let go first, so that a thread between its look at the
// source and its wait cannot miss the notice.
void DeflatePipeline::sourceChanged() {
  { const std::lock_guard lock(mutex_); }
  room_.notify_all();
}

void DeflatePipeline::whenWaiting(std::function<void()> hook) {
  waiting_ = std::move(hook);
}

DeflatePipeline::Slot DeflatePipeline::takeSlot() {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return !slots_.empty() && slots_.front().done; };
  if (waiting_ && !ready()) {
    lock.unlock();
    waiting_();
    lock.lock();
  }
  ready_.wait(lock, ready);
  Slot slot = std::move(slots_.front());
  slots_.pop_front();
  ++firstSlot_;
  reserved_ -= slot.reserved;
  const bool waiting = waitingForRoom_ > 0;
  lock.unlock();
  if (waiting) room_.notify_all();
  return slot;
}

DeflatePipeline::Next DeflatePipeline::nextFile() {
  Next next;
  if (batchAt_ < batch_.size()) {
    next.data = std::move(batch_[batchAt_++]);
    return next;
  }
  Slot first = takeSlot();
  if (first.unit.pieces == 0) {
    batch_ = std::move(first.batch);
    batchAt_ = 1;
    next.data = std::move(batch_.front());
  } else {
    next.streamed = true;
    pending_ = std::move(first.piece);
  }
  return next;
}

PackedPiece DeflatePipeline::nextPiece() {
  if (pending_) {
    PackedPiece piece = std::move(*pending_);
    pending_.reset();
    return piece;
  }
  return std::move(takeSlot().piece);
}

}  // namespace pkzip
