// What reading a copy back from the floppy costs a MOVE: moving a set of files from
// one drive to another with and without the read-back and compare (the target has
// no capacity limit, so that a set larger than one floppy moves in one go). The set is the
// six archives the wizard makes of the demo installation (packed here with the
// built archiver), or every file of the directory KV_BENCH_MOVE_FILES names.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command/FileTransfer.h"
#include "tests/support/ProcessRun.h"
#include "tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;

kvtest::TempTree* tree = nullptr;
std::vector<fs::path> files;  // the set, kept in tree's "set" directory

// Packs the six archives of the demo installation into set/, as the wizard does.
void packDemoSet() {
  fs::copy(KV_SOURCE_DIR "/demo/installation/KV", tree->path("c/KV"), fs::copy_options::recursive);
  const std::pair<const char*, const char*> archives[] = {
      {"KV", "MAIN.ZIP"},      {"KV/DATA", "DATA.ZIP"}, {"KV/LOGS", "LOGS.ZIP"},
      {"KV/MENU", "MENU.ZIP"}, {"KV/MISC", "MISC.ZIP"}, {"KV/MSGS", "MSGS.ZIP"}};
  for (const auto& [directory, archive] : archives) {
    kvtest::ProcessOptions options;
    options.directory = tree->path(std::string("c/") + directory);
    options.environment = {{"KVDOS_DRIVES", "C=" + tree->path("c")}, {"KVDOS_STATE", std::nullopt}};
    const auto packed = kvtest::runProcess(KV_BIN_DIR "/pkzip", {archive}, options);
    if (packed.status != 0)
      throw std::runtime_error("pkzip " + std::string(archive) + ": " + packed.err);
    fs::rename(options.directory + "/" + archive, tree->path("set/") + archive);
  }
}

void moveSet(benchmark::State& state, command::ReadBack readBack) {
  const dosfs::Drives drives =
      dosfs::Drives::parse("E=" + tree->path("a") + ";C=" + tree->path("c"));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(tree->path("a"));
    fs::create_directory(tree->path("a"));
    for (const fs::path& file : files) {
      fs::copy_file(file, tree->path("c/") + file.filename().string(),
                    fs::copy_options::overwrite_existing);
    }
    state.ResumeTiming();
    dosfs::DriveSpace space(drives, 'E');
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();
      const auto result =
          command::moveFile('C', tree->path("c/") + name, space, tree->path("a/") + name, readBack,
                            command::MoveOperations{});
      if (result.outcome != command::MoveOutcome::Moved) {
        state.SkipWithError(("MOVE " + name + " failed").c_str());
        return;
      }
      bytes += fs::file_size(tree->path("a/") + name);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void withoutReadBack(benchmark::State& state) {
  moveSet(state, command::ReadBack::No);
}
void withReadBack(benchmark::State& state) {
  moveSet(state, command::ReadBack::Yes);
}
BENCHMARK(withoutReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(withReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0)
        means[r.run_name.function_name] = r.real_accumulated_time / r.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> means;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kvtest::TempTree temporary;
  tree = &temporary;
  fs::create_directories(tree->path("c"));
  fs::create_directories(tree->path("set"));
  if (const char* named = std::getenv("KV_BENCH_MOVE_FILES")) {
    for (const auto& entry : fs::directory_iterator(named)) {
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), tree->path("set/") + entry.path().filename().string());
    }
  } else {
    packDemoSet();
  }
  std::uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(tree->path("set"))) {
    files.push_back(entry.path());
    total += entry.file_size();
  }
  std::cout << "Moving " << files.size() << " files, " << total << " bytes, C: to E:\n";
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto plain = reporter.means.find("withoutReadBack");
  const auto checked = reporter.means.find("withReadBack");
  if (plain != reporter.means.end() && checked != reporter.means.end() && plain->second > 0) {
    std::cout << "read-back / plain: " << checked->second / plain->second << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
