#pragma once
// What the whole-process benchmarks share: medians, a process's peak resident set,
// the programs to run and the wizard's session over a sandbox.

#include <sys/types.h>

#include <algorithm>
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

}  // namespace bench
