// MOVE of many files, n and 3n of them, on one drive and onto a floppy: the time
// of 3n files against that of n files, which a linear MOVE keeps near 3. Whole
// processes of the interpreter; the median of a few runs each.
//
// Then MOVE of 1,000 (--files) one-byte files into a folder of the floppy against the safe
// minimum: one process that copies each file, flushes it (fsync), removes the
// source, and flushes both directories at the end. The two run alternately; the
// figure is the median of the runs' ratios. KV_BENCH_FLOPPY names the floppy
// drive's folder (a FAT image mounted through FUSE, say); otherwise it is a folder
// beside C:'s.
//
//   bench_move_scaling [--runs N] [--files N]   (N files against the safe minimum)
//   bench_move_scaling --safe-minimum FROM TO   (the peer itself)

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "BenchSupport.h"
#include "harness/Sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int runs = 3;

// Seconds the program with argv takes in directory with environment; -1 when it
// fails.
double timeProcess(const std::string& program, std::vector<std::string> arguments,
                   std::vector<std::string> environment, const fs::path& directory) {
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

// Seconds one "command /C line" takes in directory with the drive map; -1 when it
// fails.
double timeCommand(const std::string& line, const std::string& drives, const fs::path& directory) {
  std::vector<std::string> environment = {"KVDOS_DRIVES=" + drives};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("KVDOS_", 0) != 0) environment.push_back(entry);
  }
  return timeProcess(bench::program("command"), {"command", "/C", line}, environment, directory);
}

bool flushDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  const bool flushed = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
  if (fd >= 0) ::close(fd);
  return flushed;
}

bool copyAndFlush(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = in >= 0 && out >= 0;
  char buffer[64 * 1024];
  for (ssize_t got = 1; ok && got > 0;) {
    got = ::read(in, buffer, sizeof buffer);
    ok = got >= 0 && (got == 0 || ::write(out, buffer, static_cast<std::size_t>(got)) == got);
  }
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

// The peer: every file of from copied into to and flushed, its source removed, and
// the two directories flushed at the end. Exit status 0 when all went well.
int safeMinimum(const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!copyAndFlush(from + "/" + name, to + "/" + name)) return 1;
    if (::unlink((from + "/" + name).c_str()) != 0) return 1;
  }
  return flushDirectory(to) && flushDirectory(from) ? 0 : 1;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// MOVE of count one-byte files from C:\SRC into the floppy's folder BAK, against the
// safe minimum doing the same; each run's times to standard error, the line of the
// median ratio to standard output.
void againstSafeMinimum(int count, int rounds) {
  const e2e::Sandbox box;
  const char* mounted = std::getenv("KV_BENCH_FLOPPY");
  const fs::path floppy =
      mounted != nullptr && mounted[0] != '\0' ? fs::path(mounted) : box.path("a");
  fs::create_directories(floppy);
  const std::string drives = "A=" + floppy.string() + ";C=" + box.path("c").string();
  const fs::path source = box.path("c/SRC"), target = floppy / "BAK";
  const auto fill = [&] {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    fs::create_directories(target);
    fs::create_directories(source);
    for (int i = 0; i < count; ++i) {
      std::ofstream(source / ("F" + std::to_string(i) + ".DAT")) << 'x';
    }
    ::sync();
  };
  std::vector<double> ours, peer, ratios;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
    fill();
    const double a = timeCommand("MOVE C:\\SRC\\*.* A:\\BAK", drives, box.path("c"));
    fill();
    const double b =
        timeProcess("/proc/self/exe",
                    {"bench_move_scaling", "--safe-minimum", source.string(), target.string()}, {},
                    box.path("c"));
    if (a < 0 || b <= 0 || fs::directory_iterator(source) != fs::directory_iterator()) {
      std::printf(
          "MOVE %d files into a floppy folder against the safe minimum\tfailed\t-\t-\t"
          "<= 1.25\tno\n",
          count);
      return;
    }
    std::fprintf(stderr, "round %d: MOVE %.3f s, safe minimum %.3f s, ratio %.2f (load %s)\n",
                 round, a, b, a / b, loadAverage().c_str());
    if (round == 0) continue;
    ours.push_back(a);
    peer.push_back(b);
    ratios.push_back(a / b);
  }
  const double ratio = bench::median(ratios);
  std::printf(
      "MOVE %d one-byte files into a floppy folder%s against one process copying, flushing "
      "and removing each and flushing both directories at the end (median of %d)\t%.3f s\t"
      "%.3f s\t%.2f\t<= 1.25\t%s\n",
      count, mounted != nullptr && mounted[0] != '\0' ? " (KV_BENCH_FLOPPY)" : "", rounds,
      bench::median(ours), bench::median(peer), ratio, ratio <= 1.25 ? "yes" : "no");
}

// The median time of moving count one-byte files from C:\SRC to target.
double medianMove(int count, bool ontoFloppy) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const e2e::Sandbox box;
    box.makeDirectory("c/SRC");
    box.makeDirectory("c/DST");
    box.makeDirectory("a");
    for (int i = 0; i < count; ++i) {
      std::ofstream(box.path("c/SRC") / ("F" + std::to_string(i) + ".DAT")) << 'x';
    }
    // The new files reach the disk first, so that the move's first flush does not
    // carry them.
    ::sync();
    const std::string drives = "A=" + box.path("a").string() + ";C=" + box.path("c").string();
    const double took = timeCommand(
        ontoFloppy ? "MOVE C:\\SRC\\*.* A:\\" : "MOVE C:\\SRC\\*.* C:\\DST", drives, box.path("c"));
    if (took < 0) return -1;
    times.push_back(took);
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--safe-minimum") return safeMinimum(argv[2], argv[3]);
  int rounds = 5, files = 1000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--files") files = std::max(1, std::atoi(argv[i + 1]));
  }
  std::fprintf(stderr, "load average (1, 5, 15 min): %s\n", loadAverage().c_str());
  againstSafeMinimum(files, rounds);
  if (std::getenv("KV_BENCH_FLOPPY") != nullptr) return 0;  // the scaling needs no FAT
  constexpr int n = 1000;
  for (const bool ontoFloppy : {false, true}) {
    const double few = medianMove(n, ontoFloppy);
    const double many = medianMove(3 * n, ontoFloppy);
    const std::string where = ontoFloppy ? "onto a floppy" : "on one drive";
    if (few <= 0 || many < 0) {
      std::printf("MOVE %d vs %d files %s\tfailed\t-\t-\t<= 3.6\tno\n", 3 * n, n, where.c_str());
      continue;
    }
    const double ratio = many / few;
    std::printf("MOVE %d vs %d one-byte files %s, median of %d (s)\t%.3f\t%.3f\t%.2f\t<= 3.6\t%s\n",
                3 * n, n, where.c_str(), runs, many, few, ratio, ratio <= 3.6 ? "yes" : "no");
  }
  return 0;
}
