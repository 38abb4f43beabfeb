#include "pkzip/ParallelDeflate.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "pkzip/PieceDeflater.h"

namespace pkzip {

namespace {

// A large file that would keep one core busy well after the others have done the
// rest is deflated in pieces of pieceSize on many cores at once: by zlib, a little
// slower a byte than libdeflate, but then one big file no longer decides how long
// the whole takes.
constexpr std::uint64_t pieceSize = 256 * 1024;
constexpr std::uint64_t pieceMinimum = 2 * 1024 * 1024;
constexpr int pieceLevel = 6;
constexpr std::uint64_t bytesPerThread = 256 * 1024;

// Whether deflating a file of size whole would take more than twice as long as the
// other files (others bytes) spread over the other threads.
bool inPieces(std::uint64_t size, std::uint64_t others, std::uint64_t threads) {
  return size >= pieceMinimum && threads > 1 && size * (threads - 1) > 2 * others;
}

// One thing for a thread to do: a whole file, or one piece of a large one.
struct Unit {
  std::size_t job;
  std::optional<std::size_t> piece;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // for ordering: the largest first
  bool last = false;
};

// total: the jobs' sizes added up.
std::vector<Unit> unitsOf(const std::vector<FileJob>& jobs, std::uint64_t total, unsigned threads,
                          std::vector<std::vector<PackedPiece>>& pieces) {
  std::vector<Unit> units;
  for (std::size_t job = 0; job < jobs.size(); ++job) {
    const std::uint64_t size = jobs[job].sizeHint;
    if (!inPieces(size, total - size, threads)) {
      units.push_back({job, std::nullopt, 0, size, true});
      continue;
    }
    const std::uint64_t count = (size + pieceSize - 1) / pieceSize;
    pieces[job].resize(count);
    for (std::uint64_t k = 0; k < count; ++k) {
      units.push_back(
          {job, k, k * pieceSize, std::min(pieceSize, size - k * pieceSize), k + 1 == count});
    }
  }
  std::stable_sort(units.begin(), units.end(),
                   [](const Unit& a, const Unit& b) { return a.length > b.length; });
  return units;
}

// The file's data from its pieces: their streams in order, or the bytes stored
// when that is not smaller.
PackedData joined(std::vector<PackedPiece>& pieces) {
  PackedData data;
  for (const PackedPiece& piece : pieces) {
    if (!piece.readable) {
      data.problem = piece.problem;  // when empty, named as lack of memory by the caller
      return data;
    }
  }
  data.readable = true;
  data.mode = pieces.front().mode;
  data.modified = pieces.front().modified;
  std::uint64_t deflated = 0;
  for (const PackedPiece& piece : pieces) {
    data.crc = piece.raw.empty()
                   ? data.crc
                   : static_cast<std::uint32_t>(crc32_combine(
                         data.crc, piece.crc, static_cast<z_off_t>(piece.raw.size())));
    data.size += piece.raw.size();
    deflated += piece.deflated.size();
  }
  data.stored = deflated >= data.size;
  data.bytes.reserve(data.stored ? data.size : deflated);
  for (PackedPiece& piece : pieces) {
    const auto& part = data.stored ? piece.raw : piece.deflated;
    data.bytes.insert(data.bytes.end(), part.begin(), part.end());
    piece = PackedPiece{};  // its memory back as soon as it is copied
  }
  return data;
}

}  // namespace

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<PackedData> deflateAll(const std::vector<FileJob>& jobs, int level) {
  std::vector<PackedData> results(jobs.size());
  std::vector<std::vector<PackedPiece>> pieces(jobs.size());
  std::uint64_t total = 0;
  for (const FileJob& job : jobs) total += job.sizeHint;
  const unsigned cores = usableCores();
  const std::vector<Unit> units = unitsOf(jobs, total, cores, pieces);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    try {
      FileDeflater whole(level);
      PieceDeflater parts(pieceLevel);
      for (std::size_t claimed = next++; claimed < units.size(); claimed = next++) {
        const Unit& unit = units[claimed];
        try {
          if (unit.piece) {
            pieces[unit.job][*unit.piece] =
                parts.pack(jobs[unit.job].path, unit.offset, unit.length, unit.last);
          } else {
            results[unit.job] = whole.pack(jobs[unit.job].path);
          }
        } catch (const std::bad_alloc&) {
          // Left unreadable: named below.
        }
      }
    } catch (const std::bad_alloc&) {
      // No compressor for this thread: the others take its work.
    }
  };
  // A thread costs its start and its compressor's tables (most of a megabyte to
  // clear): one for each bytesPerThread of work at most.
  const auto threads = static_cast<std::size_t>(std::min<std::uint64_t>(
      {cores, units.size(), std::max<std::uint64_t>(1, total / bytesPerThread)}));
  std::vector<std::jthread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than cores: the ones started do all the work.
  }
  work();           // this thread is one of the workers
  helpers.clear();  // joins them
  for (std::size_t job = 0; job < jobs.size(); ++job) {
    if (!pieces[job].empty()) results[job] = joined(pieces[job]);
    if (!results[job].readable && results[job].problem.empty()) {
      results[job].problem = "not enough memory";
    }
  }
  return results;
}

}  // namespace pkzip
