// The host's cost of one runCommand (memory bookkeeping, handing the terminal to the
// child and taking it back, reading the cursor back) against a bare spawn and wait
// of the same trivial child. The measuring half runs inside a pseudo-terminal whose
// emulator answers the cursor queries, as a real terminal does.
//
// Without arguments: rounds of a batch of bare spawns then a batch of runCommands,
// alternating so that a change in the machine's load meets both alike; prints the
// median batch times and the median of the rounds' ratios as one tab-separated line
// (figure, ours, peer, ratio, goal, holds). KV_BENCH_TERM names another TERM for the
// measuring half (one without a cursor query, "sun", shows what the query costs).
// With Google Benchmark flags
// (--benchmark_...): the two as Google Benchmark benchmarks instead.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "backup/CommandRunner.h"
#include "backup/StartedConsole.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "host/HostMachine.h"

extern char** environ;

namespace {

constexpr const char* trivialChild = "/bin/true";

bool spawnAndWait() {
  char* argv[] = {const_cast<char*>(trivialChild), const_cast<char*>("/C CD"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, trivialChild, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

void bareSpawn(benchmark::State& state) {
  for (auto _ : state) {
    if (!spawnAndWait()) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
}

backup::CommandRunner* runner = nullptr;

// Seconds for one batch of count calls of work.
template <typename Work>
double batch(int count, Work work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void alternatingRounds() {
  constexpr int rounds = 21;
  constexpr int perBatch = 20;
  batch(perBatch, spawnAndWait);  // warm-up
  batch(perBatch, [] { runner->runCommand("CD"); });
  std::vector<double> bare, full, ratios;
  for (int r = 0; r < rounds; ++r) {
    bare.push_back(batch(perBatch, spawnAndWait) / perBatch);
    full.push_back(batch(perBatch, [] { runner->runCommand("CD"); }) / perBatch);
    ratios.push_back(full.back() / bare.back());
  }
  double ratio = bench::median(ratios);
  std::printf(
      "runCommand against a bare spawn and wait (median of %d rounds of %d)\t%.3f ms\t%.3f "
      "ms\t%.2f\t<= 1.10\t%s\n",
      rounds, perBatch, bench::median(full) * 1e3, bench::median(bare) * 1e3, ratio,
      ratio <= 1.10 ? "yes" : "no");
}

void runCommand(benchmark::State& state) {
  for (auto _ : state) runner->runCommand("CD");
}

// Keeps each benchmark's mean wall time a run so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) means[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> means;
};

int inner(int argc, char** argv) {
  // The child is the interpreter: C: is the host root unless the drives say otherwise.
  setenv("COMSPEC", "C:\\bin\\true", 1);
  pc::host::HostMachine host;
  return pc::runProgram(host.machine(), [&](pc::Machine& m) {
    backup::StartedConsole started(m);
    started.console.installKeyHook();
    backup::CommandRunner commands(m, started.console, started.fatal, started.takeover);
    commands.takeReserve();
    runner = &commands;
    if (argc <= 1) {
      alternatingRounds();
      std::fflush(stdout);
      started.console.removeKeyHook();
      return 0;
    }
    benchmark::RegisterBenchmark("bare spawn and wait", bareSpawn)->UseRealTime();
    benchmark::RegisterBenchmark("runCommand", runCommand)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double bare = reporter.means["bare spawn and wait/real_time"];
    double full = reporter.means["runCommand/real_time"];
    if (bare > 0) std::printf("runCommand / bare spawn: %.2f\n", full / bare);
    std::fflush(stdout);
    started.console.removeKeyHook();
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--inner") return inner(argc - 1, argv + 1);
  e2e::Sandbox box;
  e2e::SessionOptions options;
  options.argv = {std::filesystem::canonical("/proc/self/exe").string(), "--inner"};
  if (argc > 1) options.argv.push_back("--benchmark_color=false");
  for (int i = 1; i < argc; ++i) options.argv.push_back(argv[i]);
  options.standardOutput = box.path("results.txt");
  options.unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"};
  if (const char* term = std::getenv("KV_BENCH_TERM")) {
    options.environment.push_back(std::string("TERM=") + term);
  }
  e2e::PtySession session(options);
  e2e::ExitStatus status = session.waitExit(std::chrono::minutes(5));
  std::cout << box.read("results.txt").value_or("(no results)\n");
  return status.kind == e2e::ExitStatus::Kind::Exited ? status.code : 1;
}
