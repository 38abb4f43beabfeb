// The launcher's cost at start: KVBACK10 through kvdos against KVBACK10 started
// directly with the same drive map, each from its start to the first screen (the
// opening screen's directory question) in a pseudo-terminal, run alternately after
// one warm-up run each.
//   ours: kvdos --drive A=box/a KVBACK10, from box/c, which runs the wizard in its
//         own process
//   peer: KVBACK10 with KVDOS_DRIVES=A=box/a;C=box/c;Z=bin, COMSPEC and PATH set as
//         the launcher sets them
//   and, as the floor of any launcher that execs the program, KVBACK10 so set
//   started through env(1)
//
//   bench_launch_start [--runs N]
//
// Prints tab-separated lines (figure, ours, peer, ratio, goal, holds): the median
// times to the first screen (goal: at most 1.10 times the direct start), and the
// same through kvdos against through env (no goal: the launcher against the
// quickest one that execs the program); each run's times go to standard error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds from the start of the process to the directory question, or a negative
// number when it does not come.
double toFirstScreen(const e2e::SessionOptions& options) {
  const auto start = Clock::now();
  e2e::PtySession s(options);
  const testing::AssertionResult shown = s.waitForText(11, "?", std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!shown) {
    std::fprintf(stderr, "%s\n", shown.message());
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_launch_start [--runs N]\n");
      return 2;
    }
  }
  e2e::Sandbox box;
  box.makeDirectory("a");
  box.makeDirectory("c");
  box.makeDirectory("etc");
  const std::string bin = fs::path(bench::program("kvdos")).parent_path().string();
  const std::string a = fs::canonical(box.path("a")).string();
  const std::string c = fs::canonical(box.path("c")).string();
  // Neither run reads the machine's or the user's drive files.
  const std::vector<std::string> common = {"KVDOS_SYSCONFDIR=" + box.path("etc").string(),
                                           "XDG_CONFIG_HOME=" + box.path("etc").string(),
                                           "LC_ALL=C.UTF-8"};

  e2e::SessionOptions launched;
  launched.argv = {bench::program("kvdos"), "--drive", "A=" + a, "KVBACK10"};
  launched.workingDirectory = c;
  launched.environment = common;
  launched.unsetEnvironment = {"KVDOS_STATE", "KVDOS_DRIVES", "KVDOS_LOG"};

  e2e::SessionOptions direct;
  direct.argv = {bench::program("KVBACK10")};
  direct.workingDirectory = c;
  direct.environment = common;
  direct.environment.insert(
      direct.environment.end(),
      {"KVDOS_DRIVES=A=" + a + ";C=" + c + ";Z=" + bin, "COMSPEC=Z:\\COMMAND", "PATH=Z:\\"});
  direct.unsetEnvironment = {"KVDOS_STATE", "KVDOS_LOG"};

  e2e::SessionOptions throughEnv = direct;
  throughEnv.argv.insert(throughEnv.argv.begin(), "/usr/bin/env");

  const e2e::SessionOptions* const ways[] = {&launched, &direct, &throughEnv};
  for (const e2e::SessionOptions* way : ways) {
    if (toFirstScreen(*way) < 0) return 1;
  }
  std::vector<double> times[3];
  for (int run = 0; run < runs; ++run) {
    for (int way = 0; way < 3; ++way) {
      const double seconds = toFirstScreen(*ways[way]);
      if (seconds < 0) return 1;
      times[way].push_back(seconds);
    }
    std::fprintf(stderr, "run %d: through kvdos %.2f ms, directly %.2f ms, through env %.2f ms\n",
                 run + 1, times[0].back() * 1e3, times[1].back() * 1e3, times[2].back() * 1e3);
  }
  const double kvdos = bench::median(times[0]);
  const double started = bench::median(times[1]);
  const double env = bench::median(times[2]);
  std::printf(
      "KVBACK10 to its first screen, through kvdos against directly (median of %d)\t"
      "%.2f ms\t%.2f ms\t%.3f\t<= 1.10\t%s\n",
      runs, kvdos * 1e3, started * 1e3, kvdos / started, kvdos / started <= 1.10 ? "yes" : "no");
  std::printf(
      "KVBACK10 to its first screen, through kvdos against through env (median of %d)\t"
      "%.2f ms\t%.2f ms\t%.3f\t-\t-\n",
      runs, kvdos * 1e3, env * 1e3, kvdos / env);
  std::fprintf(stderr, "the launcher's own share: %.2f ms; env's: %.2f ms\n",
               (kvdos - started) * 1e3, (env - started) * 1e3);
  return 0;
}
