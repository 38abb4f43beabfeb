// The whole backup of an installation that fills the three floppies to about 90 %
// (bench_datasets floppies), against a plain shell script doing the same work in the
// same order (zip, then cp, sync and rm onto the disk: the archive flushed with its
// folder before its source goes), the two run alternately after one warm-up run each.
//   ours: the wizard in a pseudo-terminal over the stand-in interpreter and
//         archiver, from the space bar to the completion text on the screen; at
//         the prompts for disks 2 and 3 the floppy drive's directory is swapped for
//         an empty one (the next disk) before Y is sent
//   peer: bash running zip -q in each directory and cp, sync (of the copy and its
//         folder) and rm onto the three disk directories, in a pseudo-terminal too,
//         from start to exit
//
//   bench_whole_backup [--runs N]
//
// Prints tab-separated lines (figure, ours, peer, ratio, goal, holds): the time, and
// the wizard's peak resident set (VmHWM, read at its last wait, the disk 3 prompt,
// and at the completion text while it is still there) against 4 MiB; each run's
// times go to standard error.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::PtySession;
using namespace std::chrono_literals;

const char* const kCompletion = "Kelvarin is now backed up on 3 different disks";

// The peer: the wizard's packs and moves as a shell script would do them.
const char* const kScript = R"(set -e
box=$1
pack() {  # directory archive: every regular file of the directory
  cd "$box/c/KV/$1"
  files=()
  for f in *; do [ -f "$f" ] && files+=("$f"); done
  zip -q "$2" "${files[@]}"
}
put() {  # archive disk
  cp "$1" "$box/disks/$2/"
  sync "$box/disks/$2/${1##*/}" "$box/disks/$2"
  rm "$1"
}
pack . MAIN.ZIP
put "$box/c/KV/MAIN.ZIP" 1
for set in DATA LOGS MENU MISC; do pack "$set" "$set.ZIP"; done
for set in DATA LOGS MENU MISC; do put "$box/c/KV/$set/$set.ZIP" 2; done
pack MSGS MSGS.ZIP
put "$box/c/KV/MSGS/MSGS.ZIP" 3
)";

std::vector<double> wizardPeakKiB;

void emptyDisks(const e2e::Sandbox& box) {
  for (const char* dir : {"a", "disks"}) fs::remove_all(box.path(dir));
  for (const char* dir : {"a", "disks/1", "disks/2", "disks/3"}) box.makeDirectory(dir);
}

bool check(const char* what, const testing::AssertionResult& r) {
  if (!r) std::fprintf(stderr, "%s: %s\n", what, r.message());
  return static_cast<bool>(r);
}

// Seconds from the space bar to the completion text, or a negative number.
double ours(const e2e::Sandbox& box) {
  emptyDisks(box);
  PtySession s(bench::wizardOver(box));
  if (!check("directory question", s.waitForText(11, "?"))) return -1;
  s.send("CD\\KV\r");
  if (!check("drive question", s.waitForText(12, "(A or B)"))) return -1;
  s.send("A\r");
  if (!check("clear question", s.waitForText(13, "[Y/n]"))) return -1;
  s.send("N\r");
  if (!check("start prompt", s.waitForScreenContains("Press SPACEBAR to begin"))) return -1;
  // From here on the waits search the bytes written, not the screen: a screen
  // snapshot at each chunk would slow the terminal down as its scrollback grows.
  std::size_t seen = s.rawOutput().size();
  const Clock::time_point start = Clock::now();
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    const std::string label = "Place an EMPTY 1.44MB disk.  Press Y when ready.";
    std::optional<std::size_t> at = s.waitForOutput(label, seen, 120s);
    if (!at) {
      std::fprintf(stderr, "no prompt for disk %d\n", disk);
      return -1;
    }
    seen = *at;
    std::fprintf(stderr, "  disk %d prompt at %.3f s\n", disk,
                 std::chrono::duration<double>(Clock::now() - start).count());
    double peak = bench::peakResidentKiB(s.pid());
    // Disk d goes in: the one before it, with what was moved onto it, comes out.
    if (disk > 1) {
      fs::remove(box.path("disks/" + std::to_string(disk - 1)));
      fs::rename(box.path("a"), box.path("disks/" + std::to_string(disk - 1)));
      box.makeDirectory("a");
    }
    s.send("y");
    if (disk == 3) wizardPeakKiB.push_back(peak);
  }
  if (!s.waitForOutput(kCompletion, seen, 120s)) {
    std::fprintf(stderr, "no completion text\n");
    return -1;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  wizardPeakKiB.back() = std::max(wizardPeakKiB.back(), bench::peakResidentKiB(s.pid()));
  fs::remove(box.path("disks/3"));
  fs::rename(box.path("a"), box.path("disks/3"));
  if (s.waitExit(10s) != e2e::ExitStatus::exited(0) || !bench::disksFilled(box)) return -1;
  return seconds;
}

double peer(const e2e::Sandbox& box) {
  emptyDisks(box);
  const Clock::time_point start = Clock::now();
  PtySession s({.argv = {"bash", "-c", kScript, "bash", box.root().string()}});
  if (s.waitExit(120s) != e2e::ExitStatus::exited(0)) {
    std::fprintf(stderr, "the shell script failed:\n%s\n", s.rawOutput().c_str());
    return -1;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return bench::disksFilled(box) ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  e2e::Sandbox box;
  if (!bench::makeDataSet("floppies", box.path("c/KV"))) return 1;
  if (ours(box) < 0 || peer(box) < 0) return 1;  // warm-up
  std::vector<double> our, their, ratios;
  for (int r = 0; r < runs; ++r) {
    double a = ours(box);
    double b = peer(box);
    if (a < 0 || b < 0) return 1;
    our.push_back(a);
    their.push_back(b);
    ratios.push_back(a / b);
    std::fprintf(stderr, "run %d: wizard %.3f s, shell script %.3f s\n", r + 1, a, b);
  }
  double ratio = bench::median(ratios);
  std::printf(
      "whole backup onto three floppies, space bar to completion text, against a shell "
      "script (median of %d)\t%.3f s\t%.3f s\t%.2f\t<= 1.00\t%s\n",
      runs, bench::median(our), bench::median(their), ratio, ratio <= 1.0 ? "yes" : "no");
  const double peak = bench::median(wizardPeakKiB);
  std::printf(
      "KVBACK10 peak resident set in the whole backup (median of %zu)\t%.0f KiB\t4096 "
      "KiB\t%.2f\t< 1.00\t%s\n",
      wizardPeakKiB.size(), peak, peak / 4096, peak > 0 && peak < 4096 ? "yes" : "no");
  return 0;
}
