// Whole-process time of adview on a file of 101 lines in a pseudo-terminal, against
// the floor its pauses set (101 x 200 ms). Reported as ratios:
//   to_prompt/floor  start until the prompt is on the screen, over the floor
//   wall/floor       start until the process has ended (Enter sent at the prompt)
//   cpu/wall         user + system time of the process over its wall time; the
//                    pauses wait on the clock, so this stays far below 1

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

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
    e2e::PtySession s({.argv = {e2e::binaryPath("adview")},
                       .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"},
                       .workingDirectory = box.root()});
    if (!s.waitForScreenContains("Press [ENTER]", std::chrono::seconds(60))) {
      state.SkipWithError("the prompt did not appear");
      break;
    }
    const Clock::time_point prompted = Clock::now();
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
    cpu += childCpuSeconds() - cpuBefore;
  }
  const double runs = static_cast<double>(state.iterations());
  if (runs == 0 || wall == 0) return;
  state.counters["to_prompt/floor"] = toPrompt / runs / floorSeconds;
  state.counters["wall/floor"] = wall / runs / floorSeconds;
  state.counters["cpu/wall"] = cpu / wall;
}

BENCHMARK(AdviewHundredAndOneLines)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
