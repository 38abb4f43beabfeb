// MOVE of many files, n and 3n of them, on one drive and onto a floppy: the time
// of 3n files against that of n files, which a linear MOVE keeps near 3. Whole
// processes of the interpreter; the median of a few runs each.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "harness/Sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int runs = 3;

// Seconds one "command /C line" takes in directory with the drive map; -1 when it
// fails.
double timeCommand(const std::string& line, const std::string& drives, const fs::path& directory) {
  std::vector<std::string> environment = {"KVDOS_DRIVES=" + drives};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("KVDOS_", 0) != 0) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = bench::program("command");
  std::string name = "command", flag = "/C", text = line;
  char* argv[] = {name.data(), flag.data(), text.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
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
    const std::string drives = "A=" + box.path("a").string() + ";C=" + box.path("c").string();
    const double took = timeCommand(
        ontoFloppy ? "MOVE C:\\SRC\\*.* A:\\" : "MOVE C:\\SRC\\*.* C:\\DST", drives, box.path("c"));
    if (took < 0) return -1;
    times.push_back(took);
  }
  return bench::median(times);
}

}  // namespace

int main() {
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
