#include "pkzip/ParallelDeflate.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

namespace pkzip {

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<PackedData> deflateAll(const std::vector<FileJob>& jobs, int level) {
  std::vector<std::size_t> order(jobs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return jobs[a].sizeHint > jobs[b].sizeHint;
  });
  std::vector<PackedData> results(jobs.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    try {
      FileDeflater deflater(level);
      for (std::size_t claimed = next++; claimed < order.size(); claimed = next++) {
        const std::size_t i = order[claimed];
        try {
          results[i] = deflater.pack(jobs[i].path);
        } catch (const std::bad_alloc&) {
          results[i] = PackedData{};  // named below
        }
      }
    } catch (const std::bad_alloc&) {
      // No compressor for this thread: the others take its files.
    }
  };
  const auto threads =
      static_cast<std::size_t>(std::min<std::uint64_t>(usableCores(), jobs.size()));
  std::vector<std::jthread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than cores: the ones started do all the work.
  }
  work();           // this thread is one of the workers
  helpers.clear();  // joins them
  for (PackedData& data : results) {
    if (!data.readable && data.problem.empty()) data.problem = "not enough memory";
  }
  return results;
}

}  // namespace pkzip
