// The host's cost of runCommand, the command run on the wizard's own terminal (a
// pseudo-terminal whose output a terminal model reads and the display draws), against
// the same child started bare on a pseudo-terminal of its own (PeerPty.h: a session
// leader with the slave as controlling terminal and handles 0-2, nothing else):
//   short command   /bin/true as the interpreter, runCommand("CD") against
//                   posix_spawn and waitpid: memory bookkeeping, the screen model
//                   seeded and read back, the pseudo-terminal set up and emptied,
//                   the relay's wait for the child's end
//   100 KB output   a script as the interpreter that runs cat on a text file of
//                   1,264 lines of 80 characters (102,384 bytes): the relay reading,
//                   interpreting and drawing it on the terminal, against a reader
//                   that only drains the master; both timed start to end
// The measuring half runs inside a pseudo-terminal (the end-to-end harness's, whose
// emulator reads everything drawn), its handles on that terminal as the wizard's are.
//
// Without arguments: for each, rounds of a batch of the peer then a batch of ours,
// alternating so that a change in the machine's load meets both alike; prints the
// median batch times and the median of the rounds' ratios as one tab-separated line
// (figure, ours, peer, ratio, goal, holds). With Google Benchmark flags
// (--benchmark_...): the short command's two as Google Benchmark benchmarks instead.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PeerPty.h"
#include "backup/CommandRunner.h"
#include "backup/StartedConsole.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "host/HostMachine.h"

namespace {

namespace fs = std::filesystem;

// The interpreters: C: is the host root, D: the sandbox (see main).
constexpr const char* trivialChild = "/bin/true";
constexpr const char* trivialComspec = "C:\\bin\\true";
constexpr const char* printingComspec = "D:\\PRINT.SH";
constexpr int printedLines = 1264;

backup::CommandRunner* runner = nullptr;
bench::PeerPty* peer = nullptr;
FILE* results = nullptr;

// Seconds for one batch of count calls of work.
double batch(int count, const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figure {
  const char* name;
  int rounds;
  int perBatch;
  double goal;
};

// Rounds of the peer's batch then ours, after a warm-up of each; one figure line.
void alternate(const Figure& f, const std::function<void()>& theirs,
               const std::function<void()>& ours) {
  batch(f.perBatch, theirs);
  batch(f.perBatch, ours);
  std::vector<double> bare, full, ratios;
  for (int r = 0; r < f.rounds; ++r) {
    bare.push_back(batch(f.perBatch, theirs) / f.perBatch);
    full.push_back(batch(f.perBatch, ours) / f.perBatch);
    ratios.push_back(full.back() / bare.back());
  }
  const double ratio = bench::median(ratios);
  std::fprintf(results, "%s (median of %d rounds of %d)\t%.3f ms\t%.3f ms\t%.2f\t<= %.2f\t%s\n",
               f.name, f.rounds, f.perBatch, bench::median(full) * 1e3, bench::median(bare) * 1e3,
               ratio, f.goal, ratio <= f.goal ? "yes" : "no");
  std::fflush(results);
}

void shortCommand() {
  setenv("COMSPEC", trivialComspec, 1);
  alternate(
      {"runCommand of /bin/true against a bare spawn and wait on a pseudo-terminal", 21, 20, 1.05},
      [] {
        peer->spawnAndWait({trivialChild, "/C CD"});
      },
      [] { runner->runCommand("CD"); });
}

void printingCommand(const std::string& script) {
  setenv("COMSPEC", printingComspec, 1);
  const long drained = peer->spawnAndDrain({script, "/C CD"});
  std::fprintf(results, "the 100 KB command writes %ld bytes on its terminal\n", drained);
  alternate(
      {"runCommand printing 100 KB against the same child on a pseudo-terminal a reader "
       "drains",
       21, 5, 1.10},
      [&] {
        peer->spawnAndDrain({script, "/C CD"});
      },
      [] { runner->runCommand("CD"); });
}

void bareSpawn(benchmark::State& state) {
  for (auto _ : state) {
    if (!peer->spawnAndWait({trivialChild, "/C CD"})) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
}

void runCommand(benchmark::State& state) {
  for (auto _ : state) runner->runCommand("CD");
}

// Keeps each benchmark's mean wall time a run so the ratio can be printed; no
// colours, since the output goes to a file.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) means[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> means;
};

void googleBenchmarks(int argc, char** argv) {
  setenv("COMSPEC", trivialComspec, 1);
  benchmark::RegisterBenchmark("bare spawn and wait on a pseudo-terminal", bareSpawn)
      ->UseRealTime();
  benchmark::RegisterBenchmark("runCommand", runCommand)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double bare = reporter.means["bare spawn and wait on a pseudo-terminal/real_time"];
  double full = reporter.means["runCommand/real_time"];
  if (bare > 0) std::printf("runCommand / bare spawn: %.2f\n", full / bare);
  std::fflush(stdout);
}

// --inner RESULTS SCRIPT [--benchmark_...]: the measuring half, its figure lines
// into RESULTS (with Google Benchmark flags, standard output is that file too).
int inner(int argc, char** argv) {
  results = std::fopen(argv[1], "a");
  if (results == nullptr) return 1;
  const std::string script = argv[2];
  bench::PeerPty pty;
  peer = &pty;
  pc::host::HostMachine host;
  return pc::runProgram(host.machine(), [&](pc::Machine& m) {
    backup::StartedConsole started(m);
    started.console.installKeyHook();
    backup::CommandRunner commands(m, started.console, started.fatal, started.takeover);
    commands.takeReserve();
    runner = &commands;
    if (argc <= 3) {
      shortCommand();
      printingCommand(script);
    } else {
      googleBenchmarks(argc - 2, argv + 2);
    }
    started.console.removeKeyHook();
    if (commands.failedCommands().empty()) return 0;
    std::fprintf(results, "a command failed:\n");
    for (const pc::Bytes& line : commands.failedCommands().report()) {
      std::fprintf(results, "%s\n", line.c_str());
    }
    return 1;
  });
}

// The script and its text file in box.
std::string writePrinter(const e2e::Sandbox& box) {
  std::string text;
  for (int line = 0; line < printedLines; ++line) {
    std::string row = "Line " + std::to_string(line + 1) + ": ";
    while (row.size() < 80) row += static_cast<char>('a' + (row.size() * 7 + line) % 26);
    text += row + "\n";
  }
  const fs::path lines = box.write("LINES.TXT", text);
  const fs::path script = box.write("PRINT.SH", "#!/bin/sh\nexec cat '" + lines.string() + "'\n");
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  return script.string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--inner") return inner(argc - 1, argv + 1);
  e2e::Sandbox box;
  const std::string script = writePrinter(box);
  e2e::SessionOptions options;
  options.argv = {fs::canonical("/proc/self/exe").string(), "--inner",
                  box.path("results.txt").string(), script};
  if (argc > 1) {
    options.argv.push_back("--benchmark_color=false");
    options.standardOutput = box.path("results.txt");
  }
  for (int i = 1; i < argc; ++i) options.argv.push_back(argv[i]);
  options.environment = {"KVDOS_DRIVES=C=/;D=" + box.root().string()};
  options.unsetEnvironment = {"KVDOS_STATE"};
  e2e::PtySession session(options);
  e2e::ExitStatus status = session.waitExit(std::chrono::minutes(5));
  std::cout << box.read("results.txt").value_or("(no results)\n");
  return status.kind == e2e::ExitStatus::Kind::Exited ? status.code : 1;
}
