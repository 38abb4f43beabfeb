// Whole-process wall time and archive size of the archiver against `zip -q`
// (level 6) on the three data sets, the two run alternately in one run of this
// program, after one warm-up run each. The BBS set is packed as the wizard packs
// it: one archive in each of its six directories, a run's time being their sum.
// Then the large sets, against zip and `7z a -tzip -mx=5 -mmt=on` (each given the
// names in a list): 1 GB of mixed files and 100,000 small files, with the
// archiver's peak resident set there, for 300,000 and 1,000,000 small files packed
// and then updated (every entry replaced), the update of the 1 GB archive with 10
// files changed against `zip -u` (wall and CPU time, peak resident set), and the
// time for 4 GB against four times the 1 GB time. On the 1 GB set also its total
// CPU time against libdeflate at level 6 on one thread over the same files (read,
// CRC and deflate, in this process), and its wall time against that time spread
// over the cores it may use. Every archive of ours is checked with `unzip -t`.
//
//   bench_archiver [--runs N] [--large-runs N] [--no-large] [--mixed-only]
//                  [--update-only] [--work DIR] [--keep] [--pkzip PATH]
//                  [--against PATH]
//
// --update-only measures the update against zip -u alone.
//
// --mixed-only: of the large sets, the 1 GB mixed set alone.
// --pkzip times another build of the archiver (an older one, say) in its place, as
// does KV_BENCH_PROGRAMS naming the folder of one. --against times another build
// beside it on the three data sets, in the same runs, each run alternating the
// three programs.
// Prints one line a figure, fields separated by tabs:
//   figure  ours  peer  ratio  goal  holds  load
// (load: /proc/loadavg's three averages when the figure was given)
// and the details of each run on standard error.

#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "pkzip/Cores.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 7;
  int largeRuns = 3;
  bool large = true;
  bool updateOnly = false;  // only the update of the 1 GB mixed set against zip -u
  bool mixedOnly = false;   // of the large sets, 1 GB mixed alone
  fs::path work;
  bool keep = false;
  std::string pkzip;
  std::string against;  // another build timed beside it on the three sets
};

fs::path binDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// GNU time, which measures a program's peak resident set from a small process of
// its own: a child spawned from this one would count this one's peak from before
// its exec as its own (the spawn shares this process's memory until then).
constexpr const char* peakMeter = "/usr/bin/time";

double cpuOf(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs program with args in directory, output discarded (standard input from
// input, when given); true when it exited 0. peakKb: its peak resident set;
// cpuSeconds: the user and system time of it and of the processes it waited for.
bool run(const std::string& program, const std::vector<std::string>& args,
         const fs::path& directory, const std::vector<std::string>& environment = {},
         const std::string& input = "", long* peakKb = nullptr, double* cpuSeconds = nullptr) {
  const fs::path peakFile =
      fs::temp_directory_path() / ("kv-bench-peak-" + std::to_string(::getpid()));
  const std::string peakPath = peakFile.string();
  std::vector<char*> argv;
  if (peakKb != nullptr) {
    for (const char* arg : {peakMeter, "-f", "%M", "-o"}) argv.push_back(const_cast<char*>(arg));
    argv.push_back(const_cast<char*>(peakPath.c_str()));
  }
  argv.push_back(const_cast<char*>(program.c_str()));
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
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  if (cpuSeconds != nullptr) *cpuSeconds = cpuOf(usage);
  if (peakKb != nullptr) {
    std::ifstream peak(peakFile);
    *peakKb = 0;
    peak >> *peakKb;
    fs::remove(peakFile);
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

// The machine's load when a figure is given (the 1, 5 and 15 minute averages).
std::string load() {
  std::ifstream averages("/proc/loadavg");
  std::string one, five, fifteen;
  averages >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

// goal: the ratio to stay at or under; a figure without one gives noGoal.
constexpr double noGoal = -1;

void figure(const std::string& name, const std::string& ours, const std::string& peer, double ratio,
            double goal) {
  if (goal == noGoal) {
    std::printf("%s\t%s\t%s\t%.3f\t-\t-\t%s\n", name.c_str(), ours.c_str(), peer.c_str(), ratio,
                load().c_str());
  } else {
    std::printf("%s\t%s\t%s\t%.3f\t<= %.2f\t%s\t%s\n", name.c_str(), ours.c_str(), peer.c_str(),
                ratio, goal, ratio <= goal ? "yes" : "no", load().c_str());
  }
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
  if (!options.against.empty()) pack(jobs, true, root, options.against);
  std::vector<double> ours;
  std::vector<double> peer;
  std::vector<double> other;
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
    if (!options.against.empty()) {
      const Sample that = pack(jobs, true, root, options.against);
      clean = clean && that.ok;
      other.push_back(that.seconds);
      std::fprintf(stderr, "%s run %d: other build %.4f s %ju B\n", data.set, i + 1, that.seconds,
                   that.bytes);
    }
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
  if (!other.empty()) {
    const double otherTime = bench::median(other);
    char otherText[32];
    std::snprintf(otherText, sizeof otherText, "%.4f s", otherTime);
    figure(std::string("archiver wall time against the other build, ") + data.title + runs,
           oursText, otherText, oursTime / otherTime, 1.0);
  }
  // An archive that unzip -t rejects, or a run that failed, holds no size goal.
  const double sizeRatio =
      clean ? static_cast<double>(lastOurs.bytes) / static_cast<double>(lastPeer.bytes) : 99;
  figure(
      std::string("archiver total size, ") + data.title + (clean ? ", unzip -t clean" : ", FAILED"),
      std::to_string(lastOurs.bytes) + " B", std::to_string(lastPeer.bytes) + " B", sizeRatio, 1.0);
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

std::string mebibytes(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kb) / 1024);
  return text;
}

constexpr long residentBudgetKb = 64 * 1024;

// A large set: made once in the work folder, its names listed beside it.
struct LargeSet {
  fs::path root;
  std::string list;
};

LargeSet largeSet(const Options& options, const std::string& set, const std::string& name,
                  const std::vector<std::string>& extra) {
  LargeSet data{options.work / name, (options.work / (name + ".list")).string()};
  if (!fs::exists(data.root)) {
    std::vector<std::string> args{set, data.root.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!run((binDirectory() / "bench_datasets").string(), args, options.work)) {
      std::fprintf(stderr, "cannot make the %s set in %s\n", name.c_str(), data.root.c_str());
      std::exit(1);
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data.root)) {
    // Not our archive, should a run that stopped have left it there.
    if (entry.is_regular_file() && entry.path().filename() != "OURS.ZIP") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  std::FILE* list = std::fopen(data.list.c_str(), "w");
  for (const std::string& file : names) std::fprintf(list, "%s\n", file.c_str());
  std::fclose(list);
  return data;
}

// Whether 7z is on the path: without it, its figures are left out.
bool sevenZipThere() {
  static const bool there = [] {
    const bool found = std::system("command -v 7z >/dev/null 2>&1") == 0;
    if (!found) std::fputs("7z is not installed: its figures are left out\n", stderr);
    return found;
  }();
  return there;
}

// One timed pack of the set into archive (in the work folder): by "ours", "zip" or "7z".
Sample packLarge(const LargeSet& data, const std::string& who, const Options& options,
                 long* peakKb = nullptr, double* cpuSeconds = nullptr) {
  const fs::path archive = data.root.parent_path() / (data.root.filename().string() + ".zip");
  fs::remove(archive);
  fs::remove(data.root / "OURS.ZIP");
  Sample sample;
  const auto start = Clock::now();
  if (who == "ours") {
    sample.ok = run(options.pkzip, {"OURS.ZIP"}, data.root,
                    {"KVDOS_DRIVES=C=" + data.root.string()}, "", peakKb, cpuSeconds);
  } else if (who == "zip") {
    sample.ok = run("zip", {"-q", archive.string(), "-@"}, data.root, {}, data.list);
  } else {
    sample.ok =
        run("7z", {"a", "-tzip", "-mx=5", "-mmt=on", "-bd", archive.string(), "@" + data.list},
            data.root);
  }
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::error_code error;
  sample.bytes = fs::file_size(who == "ours" ? data.root / "OURS.ZIP" : archive, error);
  if (who == "ours" && sample.ok) sample.ok = run("unzip", {"-tqq", "OURS.ZIP"}, data.root);
  return sample;
}

// libdeflate at level 6 on this one thread over the set's files, each read and
// deflated whole with its CRC: the least the archiver's work costs. Its CPU time,
// user and system (the reads).
// Reads, CRCs and deflates the files of names whose place in the list is thread
// modulo threads; result: this thread's CPU time, and the deflated bytes added up.
double libdeflateShare(const std::vector<std::string>& names, const LargeSet& data, unsigned thread,
                       unsigned threads, std::uint64_t& deflated) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  std::vector<unsigned char> in;
  std::vector<unsigned char> out;
  rusage before{};
  ::getrusage(RUSAGE_THREAD, &before);
  for (std::size_t i = thread; i < names.size(); i += threads) {
    const int fd = ::open((data.root / names[i]).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) std::exit(1);
    in.resize(static_cast<std::size_t>(info.st_size));
    for (std::size_t got = 0; got < in.size();) {
      const ssize_t n = ::read(fd, in.data() + got, in.size() - got);
      if (n <= 0) std::exit(1);
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    deflated += libdeflate_crc32(0, in.data(), in.size()) & 1;
    out.resize(libdeflate_deflate_compress_bound(compressor, in.size()));
    deflated +=
        libdeflate_deflate_compress(compressor, in.data(), in.size(), out.data(), out.size());
  }
  rusage after{};
  ::getrusage(RUSAGE_THREAD, &after);
  libdeflate_free_compressor(compressor);
  return cpuOf(after) - cpuOf(before);
}

// libdeflate at level 6 over the set's files on threads threads at once (the files
// dealt out in turn): the CPU time of all of them. On one thread it is the least
// CPU the set's bytes take; on as many threads as the archiver uses it shows what
// running on all the cores at once costs on this machine, whatever the program.
double libdeflateSeconds(const LargeSet& data, unsigned threads = 1) {
  std::vector<std::string> names;
  {
    std::ifstream list(data.list);
    for (std::string name; std::getline(list, name);) names.push_back(name);
  }
  std::vector<double> cpu(threads);
  std::vector<std::uint64_t> deflated(threads);
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back(
          [&, t] { cpu[t] = libdeflateShare(names, data, t, threads, deflated[t]); });
    }
  }
  double total = 0;
  std::uint64_t bytes = 0;
  for (unsigned t = 0; t < threads; ++t) {
    total += cpu[t];
    bytes += deflated[t];
  }
  std::fprintf(stderr, "libdeflate level 6, %u thread%s: %ju B deflated, CPU %.2f s\n", threads,
               threads == 1 ? "" : "s", static_cast<std::uintmax_t>(bytes), total);
  return total;
}

// The archiver's total CPU time when it may run on one core alone (so on one
// thread): what its work costs without the threads that share the machine's caches.
double oneCoreSeconds(const LargeSet& data, const Options& options) {
  cpu_set_t all;
  ::sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ::sched_setaffinity(0, sizeof one, &one);  // the child takes it over
  double cpu = 0;
  packLarge(data, "ours", options, nullptr, &cpu);
  ::sched_setaffinity(0, sizeof all, &all);
  fs::remove(data.root / "OURS.ZIP");
  return cpu;
}

// Our total CPU time against libdeflate's on one thread, on all cores and on one,
// and our wall time against that time spread over the cores this process may use.
void cpuFigures(const std::vector<double>& oursCpu, const std::vector<double>& oneCore,
                const std::vector<double>& oursWall, const std::vector<double>& reference,
                const std::vector<double>& allCores, const std::string& title,
                const std::string& runs) {
  const double cpu = bench::median(oursCpu);
  const double least = bench::median(reference);
  const double spread = bench::median(allCores);
  const unsigned cores = pkzip::workerThreads();
  figure("archiver total CPU against libdeflate level 6 on one thread over the same bytes, " +
             title + runs,
         seconds(cpu), seconds(least), cpu / least, 1.10);
  figure("archiver total CPU against libdeflate level 6 over the same bytes on " +
             std::to_string(cores) + " threads at once, " + title + runs,
         seconds(cpu), seconds(spread), cpu / spread, 1.10);
  figure("libdeflate level 6 total CPU on " + std::to_string(cores) +
             " threads at once against on one thread, the same bytes (what this machine "
             "charges for all its cores busy), " +
             title + runs,
         seconds(spread), seconds(least), spread / least, noGoal);
  figure("archiver total CPU on one core against libdeflate level 6 on one thread, " + title + runs,
         seconds(bench::median(oneCore)), seconds(least), bench::median(oneCore) / least, 1.10);
  figure("archiver wall time against that libdeflate time over the " + std::to_string(cores) +
             " cores it may use, " + title + runs,
         seconds(bench::median(oursWall)), seconds(least / cores),
         bench::median(oursWall) / (least / cores), 1.5);
}

// Ours against zip and 7-Zip, alternately, largeRuns times each after a warm-up of
// ours; for the mixed set (sizeGoal), against libdeflate on one thread too.
void measureLarge(const LargeSet& data, const std::string& title, const Options& options,
                  bool sizeGoal, double* oursMedian) {
  packLarge(data, "ours", options);
  std::vector<double> ours, zip, sevenZip, oursCpu, oneCore, reference, allCores;
  Sample lastOurs, lastZip;
  bool clean = true;
  long peakKb = 0;
  for (int i = 0; i < options.largeRuns; ++i) {
    long peak = 0;
    double cpu = 0;
    lastOurs = packLarge(data, "ours", options, &peak, &cpu);
    peakKb = std::max(peakKb, peak);
    oursCpu.push_back(cpu);
    if (sizeGoal) {
      reference.push_back(libdeflateSeconds(data));
      allCores.push_back(libdeflateSeconds(data, pkzip::workerThreads()));
      oneCore.push_back(oneCoreSeconds(data, options));
    }
    lastZip = packLarge(data, "zip", options);
    const Sample seven = sevenZipThere() ? packLarge(data, "7z", options) : Sample{};
    clean = clean && lastOurs.ok && lastZip.ok && seven.ok;
    ours.push_back(lastOurs.seconds);
    zip.push_back(lastZip.seconds);
    sevenZip.push_back(seven.seconds);
    std::fprintf(
        stderr,
        "%s run %d: ours %.2f s (CPU %.2f s) %ju B %ld KB, zip %.2f s %ju B, 7z %.2f s "
        "%ju B%s%s\n",
        title.c_str(), i + 1, lastOurs.seconds, cpu, lastOurs.bytes, peak, lastZip.seconds,
        lastZip.bytes, seven.seconds, seven.bytes,
        reference.empty() ? "" : (", libdeflate " + seconds(reference.back())).c_str(),
        oneCore.empty() ? "" : (", ours on one core CPU " + seconds(oneCore.back())).c_str());
  }
  fs::remove(data.root / "OURS.ZIP");
  const std::string runs = " (median of " + std::to_string(options.largeRuns) + ")";
  const double o = bench::median(ours);
  *oursMedian = o;
  if (!reference.empty()) cpuFigures(oursCpu, oneCore, ours, reference, allCores, title, runs);
  figure("archiver wall time against zip -q, " + title + runs, seconds(o),
         seconds(bench::median(zip)), o / bench::median(zip), sizeGoal ? 0.25 : 1.0);
  if (sevenZipThere()) {
    figure("archiver wall time against 7z -mx=5 -mmt=on, " + title + runs, seconds(o),
           seconds(bench::median(sevenZip)), o / bench::median(sevenZip), 1.0);
  }
  figure("archiver total size, " + title + (clean ? ", unzip -t clean" : ", FAILED"),
         std::to_string(lastOurs.bytes) + " B", std::to_string(lastZip.bytes) + " B",
         clean ? static_cast<double>(lastOurs.bytes) / static_cast<double>(lastZip.bytes) : 99,
         1.0);
  figure("archiver peak resident set, " + title, mebibytes(peakKb), mebibytes(residentBudgetKb),
         static_cast<double>(peakKb) / residentBudgetKb, 1.0);
}

// Packs the set again into the archive packing it made: every entry replaced.
Sample updateLarge(const LargeSet& data, const Options& options, long* peakKb) {
  Sample sample = packLarge(data, "ours", options);
  if (!sample.ok) return sample;
  // Every file's time a minute on, so that no entry holds its file as it is now.
  const auto later = fs::file_time_type::clock::now() + std::chrono::minutes(1);
  for (const auto& entry : fs::directory_iterator(data.root)) {
    if (entry.is_regular_file() && entry.path().filename() != "OURS.ZIP") {
      fs::last_write_time(entry.path(), later);
    }
  }
  sample.ok = run(options.pkzip, {"OURS.ZIP"}, data.root, {"KVDOS_DRIVES=C=" + data.root.string()},
                  "", peakKb) &&
              run("unzip", {"-tqq", "OURS.ZIP"}, data.root);
  fs::remove(data.root / "OURS.ZIP");
  return sample;
}

// The peak resident set of packing a set, then of updating the archive it made.
void measureResident(const LargeSet& data, const std::string& title, const Options& options) {
  long peakKb = 0;
  const Sample packed = packLarge(data, "ours", options, &peakKb);
  fs::remove(data.root / "OURS.ZIP");
  figure("archiver peak resident set, " + title + (packed.ok ? "" : ", FAILED"), mebibytes(peakKb),
         mebibytes(residentBudgetKb), static_cast<double>(peakKb) / residentBudgetKb, 1.0);
  const Sample updated = updateLarge(data, options, &peakKb);
  figure("archiver peak resident set, updating the archive of " + title +
             (updated.ok ? "" : ", FAILED"),
         mebibytes(peakKb), mebibytes(residentBudgetKb),
         static_cast<double>(peakKb) / residentBudgetKb, 1.0);
}

// Gives each of the set's files named by picks new data of the same size (one
// byte a kilobyte turned over) and a time `minutes` ahead of now, so that every
// archiver sees it changed.
void changeFiles(const LargeSet& data, const std::vector<std::string>& picks, int minutes) {
  const auto when = fs::file_time_type::clock::now() + std::chrono::minutes(minutes);
  for (const std::string& name : picks) {
    const fs::path path = data.root / name;
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t i = static_cast<std::size_t>(minutes) % 1024; i < bytes.size(); i += 1024) {
      bytes[i] = static_cast<char>(~bytes[i]);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(path, when);
  }
}

// The least any update that keeps the old archive until the new one is on the disk
// takes, whatever it checks or deflates: the archive's bytes copied (cp) into a new
// file, flushed, and renamed over the old one (a copy made beforehand), after the
// disk's writing is done. Result: seconds, or -1 when a step failed.
double durableCopySeconds(const fs::path& root) {
  const fs::path archive = root / "OURS.ZIP";
  const fs::path older = root.parent_path() / "durable-old.zip";
  const fs::path newer = root.parent_path() / "durable-new.zip";
  std::error_code ignored;
  fs::copy_file(archive, older, fs::copy_options::overwrite_existing, ignored);
  ::sync();
  const auto start = Clock::now();
  const bool ok = run("sh",
                      {"-c", "cp \"$1\" \"$2\" && sync \"$2\" && mv \"$2\" \"$3\"", "sh",
                       archive.string(), newer.string(), older.string()},
                      root);
  const double taken = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove(older, ignored);
  fs::remove(newer, ignored);
  return ok ? taken : -1;
}

// Updating the set's archive after 10 of its files changed: ours (every file's
// data checked against its entry) against `zip -u` given the names, alternately,
// after a warm-up of each, the disk's writing done before each: wall time (also
// against zip -u followed by the flush of its archive, which ours does itself except
// where the file system writes it before it commits the rename: ext3 and ext4) and
// CPU time, and our peak resident set.
void measureUpdate(const LargeSet& data, const std::string& title, const Options& options) {
  const fs::path theirs = data.root.parent_path() / (data.root.filename().string() + "-u.zip");
  const std::vector<std::string> drives{"KVDOS_DRIVES=C=" + data.root.string()};
  fs::remove(data.root / "OURS.ZIP");
  fs::remove(theirs);
  std::vector<std::string> names;
  {
    std::ifstream list(data.list);
    for (std::string name; std::getline(list, name);) names.push_back(name);
  }
  constexpr std::size_t changed = 10;
  bool clean = run(options.pkzip, {"OURS.ZIP"}, data.root, drives) &&
               run("zip", {"-q", theirs.string(), "-@"}, data.root, {}, data.list);
  std::vector<double> ours, zip, zipFlushed, oursCpu, zipCpu, durableCopy;
  long peakKb = 0;
  for (int i = 0; i <= options.largeRuns && clean; ++i) {
    std::vector<std::string> picks;
    for (std::size_t k = 0; k < changed; ++k) {
      picks.push_back(
          names[(k * names.size() / changed + static_cast<std::size_t>(i)) % names.size()]);
    }
    changeFiles(data, picks, i + 1);
    long peak = 0;
    double cpu[2] = {};
    ::sync();  // neither run writes back what the other left unwritten
    const auto start = Clock::now();
    clean = run(options.pkzip, {"OURS.ZIP"}, data.root, drives, "", &peak, &cpu[0]);
    const double oursTime = std::chrono::duration<double>(Clock::now() - start).count();
    ::sync();
    const auto middle = Clock::now();
    clean = run("zip", {"-u", "-q", theirs.string(), "-@"}, data.root, {}, data.list, nullptr,
                &cpu[1]) &&
            clean;
    const double zipTime = std::chrono::duration<double>(Clock::now() - middle).count();
    // Ours flushes the new archive to the disk before it replaces the old one (where
    // the file system does not see to it); zip does not: its time with its archive
    // flushed after it.
    clean = run("sync", {theirs.string()}, data.root) && clean;
    const double zipFlushedTime = std::chrono::duration<double>(Clock::now() - middle).count();
    const double floorTime = durableCopySeconds(data.root);
    clean = floorTime >= 0 && clean;
    std::fprintf(stderr,
                 "%s update run %d: ours %.2f s (CPU %.2f s) %ld KB, zip -u %.2f s (CPU %.2f s), "
                 "flushed %.2f s, the archive copied, flushed and renamed %.2f s\n",
                 title.c_str(), i, oursTime, cpu[0], peak, zipTime, cpu[1], zipFlushedTime,
                 floorTime);
    if (i == 0) continue;  // the warm-up
    durableCopy.push_back(floorTime);
    ours.push_back(oursTime);
    zip.push_back(zipTime);
    zipFlushed.push_back(zipFlushedTime);
    oursCpu.push_back(cpu[0]);
    zipCpu.push_back(cpu[1]);
    peakKb = std::max(peakKb, peak);
  }
  clean = clean && run("unzip", {"-tqq", "OURS.ZIP"}, data.root);
  fs::remove(data.root / "OURS.ZIP");
  fs::remove(theirs);
  const std::string what = "updating the archive of " + title + ", 10 files changed";
  const std::string runs = " (median of " + std::to_string(ours.size()) + ")";
  if (!clean || ours.empty()) {
    figure("archiver wall time against zip -u, " + what + ", FAILED", "-", "-", 99, 1.0);
    return;
  }
  const double o = bench::median(ours);
  const double z = bench::median(zip);
  figure("archiver wall time against zip -u, " + what + runs + ", unzip -t clean", seconds(o),
         seconds(z), o / z, 1.0);
  const double zf = bench::median(zipFlushed);
  figure("archiver wall time against zip -u and its archive flushed, " + what + runs, seconds(o),
         seconds(zf), o / zf, 1.0);
  const double dc = bench::median(durableCopy);
  figure(
      "archiver wall time against the least a durable replace of the archive takes (its "
      "bytes copied by cp, flushed, renamed over a copy), " +
          what + runs,
      seconds(o), seconds(dc), o / dc, noGoal);
  const double oc = bench::median(oursCpu);
  const double zc = bench::median(zipCpu);
  figure("archiver CPU time against zip -u, " + what + runs, seconds(oc), seconds(zc), oc / zc,
         1.0);
  figure("archiver peak resident set, " + what, mebibytes(peakKb), mebibytes(residentBudgetKb),
         static_cast<double>(peakKb) / residentBudgetKb, 1.0);
}

void measureLargeSets(const Options& options) {
  double oneGb = 0;
  double many = 0;
  const LargeSet mixed = largeSet(options, "mixed", "mixed-1g", {"--size", "1024"});
  measureLarge(mixed, "1 GB mixed set", options, true, &oneGb);
  measureUpdate(mixed, "1 GB mixed set", options);
  if (options.mixedOnly) return;
  measureLarge(largeSet(options, "many", "many-100k", {"--count", "100000"}), "100,000 small files",
               options, false, &many);
  // Peak resident set alone for 300,000 and 1,000,000 files, packed and updated,
  // and 4 GB against four times 1 GB.
  measureResident(largeSet(options, "many", "many-300k", {"--count", "300000"}),
                  "300,000 small files", options);
  measureResident(largeSet(options, "many", "many-1m", {"--count", "1000000"}),
                  "1,000,000 small files", options);
  long peakKb = 0;
  const LargeSet four = largeSet(options, "mixed", "mixed-4g", {"--size", "4096", "--seed", "4"});
  packLarge(four, "ours", options);  // its files in the page cache, as far as they fit
  const Sample four4 = packLarge(four, "ours", options, &peakKb);
  fs::remove(four.root / "OURS.ZIP");
  figure(std::string("archiver wall time, 4 GB mixed set against 4 x the 1 GB time") +
             (four4.ok ? "" : ", FAILED"),
         seconds(four4.seconds), seconds(4 * oneGb), four4.seconds / (4 * oneGb), 1.25);
  figure("archiver peak resident set, 4 GB mixed set", mebibytes(peakKb),
         mebibytes(residentBudgetKb), static_cast<double>(peakKb) / residentBudgetKb, 1.0);
}

int usage() {
  std::fputs(
      "Usage: bench_archiver [--runs N] [--large-runs N] [--no-large] [--mixed-only]\n"
      "                      [--update-only] [--work DIR] [--keep] [--pkzip PATH]\n"
      "                      [--against PATH]\n",
      stderr);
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
    } else if (arg == "--large-runs" && i + 1 < argc) {
      options.largeRuns = std::atoi(argv[++i]);
      if (options.largeRuns < 1) return usage();
    } else if (arg == "--mixed-only") {
      options.mixedOnly = true;
    } else if (arg == "--no-large") {
      options.large = false;
    } else if (arg == "--update-only") {
      options.updateOnly = true;
    } else if (arg == "--work" && i + 1 < argc) {
      work = fs::absolute(argv[++i]);
    } else if (arg == "--pkzip" && i + 1 < argc) {
      options.pkzip = fs::absolute(argv[++i]).string();
    } else if (arg == "--against" && i + 1 < argc) {
      options.against = fs::absolute(argv[++i]).string();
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
  if (options.updateOnly) {
    measureUpdate(largeSet(options, "mixed", "mixed-1g", {"--size", "1024"}), "1 GB mixed set",
                  options);
  } else {
    for (const DataSet& data : sets) measure(data, options);
  }
  if (options.large && !options.updateOnly) measureLargeSets(options);
  if (!work && !options.keep) fs::remove_all(options.work);
  return 0;
}
