// Whole-process wall time and archive size of the archiver against `zip -q`
// (level 6) on the three data sets, the two run alternately in one run of this
// program, after one warm-up run each. The BBS set is packed as the wizard packs
// it: one archive in each of its six directories, a run's time being their sum.
// Every archive made is checked with `unzip -t`.
//
//   bench_archiver [--runs N] [--work DIR] [--keep] [--pkzip PATH]
//
// --pkzip times another build of the archiver (an older one, say) in its place, as
// does KV_BENCH_PROGRAMS naming the folder of one.
// Prints one line a figure, fields separated by tabs:
//   figure  ours  peer  ratio  goal  holds
// and the details of each run on standard error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 7;
  fs::path work;
  bool keep = false;
  std::string pkzip;
};

fs::path binDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Runs program with args in directory, output discarded; true when it exited 0.
bool run(const std::string& program, const std::vector<std::string>& args,
         const fs::path& directory, const std::vector<std::string>& environment = {}) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  // The archiver's drive map and session come from this run alone.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 6) != "KVDOS_") entries.emplace_back(*e);
  }
  for (const std::string& entry : environment) entries.push_back(entry);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  pid_t pid = 0;
  const int started =
      posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One archive to make: the directory packed and the archive's name in it.
struct Job {
  fs::path directory;
  std::string archive;
  std::vector<std::string> files;  // for zip, which is given the names
};

std::vector<Job> jobsFor(const fs::path& root, bool installation) {
  std::vector<Job> jobs;
  auto add = [&](const fs::path& directory, const std::string& archive) {
    Job job{directory, archive, {}};
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.is_regular_file()) job.files.push_back(entry.path().filename().string());
    }
    std::sort(job.files.begin(), job.files.end());
    jobs.push_back(std::move(job));
  };
  add(root, "MAIN.ZIP");
  if (installation) {
    for (const char* area : {"DATA", "LOGS", "MENU", "MISC", "MSGS"}) {
      add(root / area, std::string(area) + ".ZIP");
    }
  }
  return jobs;
}

struct Sample {
  double seconds = 0;
  std::uintmax_t bytes = 0;
  bool ok = true;
};

Sample pack(const std::vector<Job>& jobs, bool ours, const fs::path& root,
            const std::string& pkzip) {
  Sample sample;
  for (const Job& job : jobs) {
    fs::remove(job.directory / job.archive);
    const auto start = Clock::now();
    bool done = false;
    if (ours) {
      done = run(pkzip, {job.archive}, job.directory, {"KVDOS_DRIVES=C=" + root.string()});
    } else {
      std::vector<std::string> args{"-q", job.archive};
      args.insert(args.end(), job.files.begin(), job.files.end());
      done = run("zip", args, job.directory);
    }
    sample.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    sample.ok = sample.ok && done;
    std::error_code error;
    sample.bytes += fs::file_size(job.directory / job.archive, error);
  }
  return sample;
}

bool unzipClean(const std::vector<Job>& jobs) {
  bool clean = true;
  for (const Job& job : jobs) {
    if (!run("unzip", {"-tqq", job.archive}, job.directory)) {
      std::fprintf(stderr, "unzip -t fails on %s\n", (job.directory / job.archive).c_str());
      clean = false;
    }
  }
  return clean;
}

void figure(const std::string& name, const std::string& ours, const std::string& peer, double ratio,
            double goal) {
  std::printf("%s\t%s\t%s\t%.3f\t<= %.2f\t%s\n", name.c_str(), ours.c_str(), peer.c_str(), ratio,
              goal, ratio <= goal ? "yes" : "no");
  std::fflush(stdout);
}

struct DataSet {
  const char* set;    // bench_datasets's name for it
  const char* title;  // in the figure's name
  bool installation;
  double timeGoal;
};

void measure(const DataSet& data, const Options& options) {
  const fs::path root = options.work / data.set;
  if (!fs::exists(root) &&
      !run((binDirectory() / "bench_datasets").string(), {data.set, root.string()}, options.work)) {
    std::fprintf(stderr, "cannot make the %s set in %s\n", data.set, root.c_str());
    std::exit(1);
  }
  const std::vector<Job> jobs = jobsFor(root, data.installation);
  pack(jobs, true, root,
       options.pkzip);  // warm-up: the files in the page cache, the programs loaded
  pack(jobs, false, root, options.pkzip);
  std::vector<double> ours;
  std::vector<double> peer;
  Sample lastOurs;
  Sample lastPeer;
  bool clean = true;
  for (int i = 0; i < options.runs; ++i) {
    lastOurs = pack(jobs, true, root, options.pkzip);
    clean = clean && lastOurs.ok && unzipClean(jobs);
    lastPeer = pack(jobs, false, root, options.pkzip);
    clean = clean && lastPeer.ok;
    ours.push_back(lastOurs.seconds);
    peer.push_back(lastPeer.seconds);
    std::fprintf(stderr, "%s run %d: ours %.4f s %ju B, zip %.4f s %ju B\n", data.set, i + 1,
                 lastOurs.seconds, lastOurs.bytes, lastPeer.seconds, lastPeer.bytes);
  }
  const double oursTime = bench::median(ours);
  const double peerTime = bench::median(peer);
  char oursText[32];
  char peerText[32];
  std::snprintf(oursText, sizeof oursText, "%.4f s", oursTime);
  std::snprintf(peerText, sizeof peerText, "%.4f s", peerTime);
  const std::string runs = " (median of " + std::to_string(options.runs) + ")";
  figure(std::string("archiver wall time, ") + data.title + runs, oursText, peerText,
         oursTime / peerTime, data.timeGoal);
  // An archive that unzip -t rejects, or a run that failed, holds no size goal.
  const double sizeRatio =
      clean ? static_cast<double>(lastOurs.bytes) / static_cast<double>(lastPeer.bytes) : 99;
  figure(
      std::string("archiver total size, ") + data.title + (clean ? ", unzip -t clean" : ", FAILED"),
      std::to_string(lastOurs.bytes) + " B", std::to_string(lastPeer.bytes) + " B", sizeRatio, 1.0);
}

int usage() {
  std::fputs("Usage: bench_archiver [--runs N] [--work DIR] [--keep] [--pkzip PATH]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::optional<fs::path> work;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::atoi(argv[++i]);
      if (options.runs < 1) return usage();
    } else if (arg == "--work" && i + 1 < argc) {
      work = fs::absolute(argv[++i]);
    } else if (arg == "--pkzip" && i + 1 < argc) {
      options.pkzip = fs::absolute(argv[++i]).string();
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      return usage();
    }
  }
  if (options.pkzip.empty()) options.pkzip = bench::program("pkzip");
  if (work) {
    fs::create_directories(*work);
    options.work = *work;
  } else {
    std::string pattern = (fs::temp_directory_path() / "kv-bench-archiver-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    options.work = pattern;
  }
  const DataSet sets[] = {
      {"bbs", "BBS set", true, 0.4},
      {"base64", "base64 set", false, 0.4},
      {"compressed", "already-compressed set", false, 0.6},
  };
  for (const DataSet& data : sets) measure(data, options);
  if (!work && !options.keep) fs::remove_all(options.work);
  return 0;
}
