// The host's cost of one runCommand (memory bookkeeping, handing the terminal to the
// child and taking it back, reading the cursor back) against a bare spawn and wait
// of the same trivial child. The measuring half runs inside a pseudo-terminal whose
// emulator answers the cursor queries, as a real terminal does.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "backup/CommandRunner.h"
#include "backup/StartedConsole.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "pc/host/HostMachine.h"

extern char** environ;

namespace {

constexpr const char* trivialChild = "/bin/true";

void bareSpawn(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(trivialChild), const_cast<char*>("/C CD"), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, trivialChild, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

backup::CommandRunner* runner = nullptr;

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
  options.argv = {std::filesystem::canonical("/proc/self/exe").string(), "--inner",
                  "--benchmark_color=false"};
  for (int i = 1; i < argc; ++i) options.argv.push_back(argv[i]);
  options.standardOutput = box.path("results.txt");
  options.unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"};
  e2e::PtySession session(options);
  e2e::ExitStatus status = session.waitExit(std::chrono::minutes(5));
  std::cout << box.read("results.txt").value_or("(no results)\n");
  return status.kind == e2e::ExitStatus::Kind::exited ? status.code : 1;
}
