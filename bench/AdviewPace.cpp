// Whole-process time of adview on a file of 101 lines in a pseudo-terminal, against
// the floor its pauses set (101 x 200 ms). Reported as ratios:
//   to_prompt/floor  start until the prompt is on the screen, over the floor
//   wall/floor       start until the process has ended (Enter sent at the prompt)
//   cpu/wall         user + system time of the process over its wall time; the
//                    pauses wait on the clock, so this stays far below 1
// and, after the Google Benchmark output, one tab-separated line a figure (figure,
// ours, peer, ratio, goal, holds) with the median of the runs: the pacing against the
// floor, the CPU share, and the peak resident set (VmHWM) at the prompt against
// 4 MiB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/TerminalKeys.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int lineCount = 101;
constexpr double floorSeconds = lineCount * 0.2;

std::string adFile() {
  std::string file;
  for (int i = 1; i <= lineCount; ++i) {
    file += "Line " + std::to_string(i) + " of the advertisement, written at its own pace.\r\n";
  }
  return file;
}

// Every run's figures, for the medians printed at the end.
std::vector<double> promptRatios, cpuShares, peakKiB;

double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void AdviewHundredAndOneLines(benchmark::State& state) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", adFile());
  double toPrompt = 0;
  double wall = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = childCpuSeconds();
    const Clock::time_point start = Clock::now();
    e2e::PtySession s({.argv = {bench::program("adview")},
                       .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"},
                       .workingDirectory = box.root()});
    if (!s.waitForScreenContains("Press [ENTER]", std::chrono::seconds(60))) {
      state.SkipWithError("the prompt did not appear");
      break;
    }
    const Clock::time_point prompted = Clock::now();
    const double peak = bench::peakResidentKiB(s.pid());
    s.send(e2e::key::enter);
    if (s.waitExit(std::chrono::seconds(10)) != e2e::ExitStatus::exited(0)) {
      state.SkipWithError("adview did not end with exit code 0");
      break;
    }
    const Clock::time_point ended = Clock::now();
    const double thisWall = Seconds(ended - start).count();
    state.SetIterationTime(thisWall);
    toPrompt += Seconds(prompted - start).count();
    wall += thisWall;
    const double thisCpu = childCpuSeconds() - cpuBefore;
    cpu += thisCpu;
    promptRatios.push_back(Seconds(prompted - start).count() / floorSeconds);
    cpuShares.push_back(thisCpu / thisWall);
    peakKiB.push_back(peak);
  }
  const double runs = static_cast<double>(state.iterations());
  if (runs == 0 || wall == 0) return;
  state.counters["to_prompt/floor"] = toPrompt / runs / floorSeconds;
  state.counters["wall/floor"] = wall / runs / floorSeconds;
  state.counters["cpu/wall"] = cpu / wall;
}

BENCHMARK(AdviewHundredAndOneLines)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (promptRatios.empty()) return 1;
  const auto runs = static_cast<int>(promptRatios.size());
  const double pace = bench::median(promptRatios);
  const double share = bench::median(cpuShares);
  const double peak = bench::median(peakKiB);
  std::printf(
      "adview start to prompt, 101 lines, against 101 x 200 ms (median of %d)\t%.3f s\t%.3f "
      "s\t%.4f\t<= 1.01\t%s\n",
      runs, pace * floorSeconds, floorSeconds, pace, pace <= 1.01 ? "yes" : "no");
  std::printf("adview CPU time over wall time (median of %d)\t%.3f %%\t100 %%\t%.5f\t< 0.01\t%s\n",
              runs, share * 100, share, share < 0.01 ? "yes" : "no");
  std::printf(
      "adview peak resident set at the prompt (median of %d)\t%.0f KiB\t4096 KiB\t%.2f\t< "
      "1.00\t%s\n",
      runs, peak, peak / 4096, peak > 0 && peak < 4096 ? "yes" : "no");
  return 0;
}
