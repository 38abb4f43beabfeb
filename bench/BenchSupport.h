#pragma once
// What the whole-process benchmarks share: medians, a process's peak resident set,
// the programs to run, the data sets, and the wizard's session over a sandbox with
// the disks it fills.

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/Paths.h"
#include "harness/Sandbox.h"
#include "harness/SessionOptions.h"

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The process's peak resident set so far (VmHWM), in KiB; 0 when it is gone.
inline double peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

// The built program of that name, or the one in $KV_BENCH_PROGRAMS when set (to
// measure another build of the programs, an earlier one for example).
inline std::string program(const std::string& name) {
  const char* other = std::getenv("KV_BENCH_PROGRAMS");
  if (other != nullptr && other[0] != '\0') return (std::filesystem::path(other) / name).string();
  return e2e::binaryPath(name);
}

// The wizard over box: C: is box/c (start there), A: box/a, D: the programs, the
// interpreter as COMSPEC and the archiver on PATH.
inline e2e::SessionOptions wizardOver(const e2e::Sandbox& box) {
  std::string bin = std::filesystem::path(program("command")).parent_path().string();
  e2e::SessionOptions o;
  o.argv = {program("KVBACK10")};
  o.workingDirectory = box.path("c");
  o.environment = {
      "KVDOS_DRIVES=A=" + box.path("a").string() + ";C=" + box.path("c").string() + ";D=" + bin,
      "PATH=D:\\", "COMSPEC=D:\\command"};
  o.unsetEnvironment = {"KVDOS_STATE"};
  return o;
}

// Writes the data set (bench_datasets SET) into dir; false, with a message, when the
// generator fails.
inline bool makeDataSet(const std::string& set, const std::filesystem::path& dir) {
  const std::string command =
      e2e::binaryPath("bench_datasets") + " " + set + " '" + dir.string() + "' >/dev/null";
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "bench_datasets %s failed\n", set.c_str());
  return false;
}

// Whether box/disks/1 to 3 hold the archives of the three disks, each exactly its
// own; a message when not.
inline bool disksFilled(const e2e::Sandbox& box) {
  const std::vector<std::vector<std::string>> expected = {
      {"MAIN.ZIP"}, {"DATA.ZIP", "LOGS.ZIP", "MENU.ZIP", "MISC.ZIP"}, {"MSGS.ZIP"}};
  for (int disk = 1; disk <= 3; ++disk) {
    if (box.list("disks/" + std::to_string(disk)) != expected[static_cast<std::size_t>(disk - 1)]) {
      std::fprintf(stderr, "disk %d does not hold its archives\n", disk);
      return false;
    }
  }
  return true;
}

}  // namespace bench
