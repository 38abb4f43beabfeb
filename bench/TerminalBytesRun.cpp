// Bytes the programs send to the terminal, captured through a pseudo-terminal,
// against the floor of the text they show (TerminalBytes.h: every character once,
// one SGR at each colour change, the line ends):
//   opening screen   the wizard from its start until the directory question waits
//   adview screen    a file of 30 lines (the screen filled and scrolled) until the prompt
//   whole backup     the wizard over the floppies set (bench_datasets floppies), the
//                    clearing pass included, from start to exit, through the stand-in
//                    interpreter and archiver: their lines, drawn by the wizard from
//                    its model of their terminal, count in the capture and in the floor
// Prints one tab-separated line a figure: figure, bytes sent, floor, ratio, goal,
// holds; the floor's parts go to standard error. The captures are deterministic, so
// one of each is enough.
//
//   bench_terminal_bytes [--dump]    (--dump: each capture on standard error, its
//                                     escapes spelled out)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "BenchSupport.h"
#include "TerminalBytes.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/TerminalKeys.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtySession;
using namespace std::chrono_literals;

constexpr double screenGoal = 1.2;
constexpr double wholeBackupGoal = 1.1;

bool dump = false;

void dumpCapture(const char* figure, const std::string& capture) {
  std::fprintf(stderr, "== %s\n", figure);
  for (char c : capture) {
    auto b = static_cast<unsigned char>(c);
    if (b == 0x1b)
      std::fputs("\\e", stderr);
    else if (b == '\n')
      std::fputs("\\n\n", stderr);
    else if (b < 0x20)
      std::fprintf(stderr, "\\x%02x", b);
    else
      std::fputc(c, stderr);
  }
  std::fputc('\n', stderr);
}

// Prints the figure line. archiverLines: the files the archiver packs, each of which
// has a line that must reach the screen (0: no such check).
void report(const char* figure, const std::string& capture, double goal = screenGoal,
            std::size_t archiverLines = 0) {
  if (dump) dumpCapture(figure, capture);
  const bench::ByteCount n = bench::countBytes(capture);
  std::fprintf(stderr,
               "%s: floor %zu B = text %zu B + line ends %zu B (%zu rows) + %zu colour changes "
               "%zu B\n",
               figure, n.floor(), n.textBytes, n.lineEnds, n.rowsShown, n.colourChanges,
               n.sgrAllowance);
  bool complete = true;
  if (archiverLines > 0) {
    const auto shown = static_cast<std::size_t>(std::count_if(
        n.rows.begin(), n.rows.end(),
        [](const std::string& row) { return row.find("packing  ") != std::string::npos; }));
    std::fprintf(stderr, "%s: the archiver's lines that reached the screen: %zu of %zu\n", figure,
                 shown, archiverLines);
    complete = shown == archiverLines;
  }
  const bool holds = n.ratio() <= goal && complete;
  std::printf(
      "%s, against its text, line ends and one SGR a colour change (one capture)\t%zu B\t%zu "
      "B\t%.2f\t<= %.2f\t%s\n",
      figure, n.sent, n.floor(), n.ratio(), goal, holds ? "yes" : "no");
}

bool fail(const char* what, const testing::AssertionResult& r) {
  if (r) return false;
  std::fprintf(stderr, "%s: %s\n", what, r.message());
  return true;
}

void demoInstallation(const e2e::Sandbox& box) {
  box.makeDirectory("a");
  box.makeDirectory("c");
  fs::copy(e2e::sourcePath("demo/installation/KV"), box.path("c/KV"), fs::copy_options::recursive);
  box.write("a/OLD.TXT", "old file on the floppy\r\n");
}

// Waits until the program has stopped writing for a moment.
std::string settled(PtySession& s) {
  std::string before = s.rawOutput();
  for (;;) {
    std::this_thread::sleep_for(150ms);
    std::string now = s.rawOutput();
    if (now == before) return now;
    before = now;
  }
}

bool openingScreen() {
  e2e::Sandbox box;
  demoInstallation(box);
  PtySession s(bench::wizardOver(box));
  if (fail("opening screen", s.waitForText(11, "?")) || fail("opening screen", s.waitForRawMode()))
    return false;
  report("terminal bytes: opening screen", settled(s));
  return true;
}

bool adviewScreen() {
  e2e::Sandbox box;
  std::string file;
  for (int i = 1; i <= 30; ++i) {
    std::string line = "Line " + std::to_string(i) + ": call the board at 300-2400 baud";
    line += std::string(static_cast<std::size_t>(i * 7 % 40), '.');
    file += line + "\r\n";
  }
  box.write("BBS_AD.TXT", file);
  PtySession s({.argv = {bench::program("adview")},
                .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_STATE"},
                .workingDirectory = box.root()});
  if (fail("adview", s.waitForScreenContains("Press [ENTER]", 30s))) return false;
  report("terminal bytes: adview screen", settled(s));
  s.send(e2e::key::enter);
  return s.waitExit(10s) == e2e::ExitStatus::exited(0);
}

int occurrences(const e2e::Screen& screen, const std::string& text) {
  int n = 0;
  auto count = [&](const std::string& row) {
    for (std::size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) ++n;
  };
  for (const std::string& row : screen.scrollback()) count(row);
  for (int r = 1; r <= screen.rows(); ++r) count(screen.rowText(r));
  return n;
}

testing::AssertionResult waitForCount(PtySession& s, const std::string& text, int n) {
  return s.waitFor([&](const e2e::Screen& screen) { return occurrences(screen, text) >= n; },
                   PtySession::kDefaultTimeout, text);
}

// Moves what the floppy drive's folder holds aside as disk n, leaving an empty drive.
void takeDiskOut(const e2e::Sandbox& box, int n) {
  fs::rename(box.path("a"), box.path("disks/" + std::to_string(n)));
  box.makeDirectory("a");
}

// The floppies set backed up onto three disks, the clearing pass included: the
// drive's folder is swapped for an empty one at the prompts for disks 2 and 3, as
// bench_whole_backup does.
bool wholeBackup() {
  e2e::Sandbox box;
  if (!bench::makeDataSet("floppies", box.path("c/KV"))) return false;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(box.path("c/KV"))) {
    if (entry.is_regular_file()) ++files;
  }
  box.makeDirectory("a");
  box.makeDirectory("disks");
  PtySession s(bench::wizardOver(box));
  if (fail("backup", s.waitForText(11, "?"))) return false;
  s.send("CD\\KV\r");
  if (fail("backup", s.waitForText(12, "(A or B)"))) return false;
  s.send("A\r");
  if (fail("backup", s.waitForText(13, "[Y/n]"))) return false;
  s.send("Y\r");
  for (int disk = 1; disk <= 3; ++disk) {
    if (fail("backup", waitForCount(s, "Press Y when ready?", disk))) return false;
    s.send("Y\r");
    if (fail("backup", waitForCount(s, "(Y/N)", disk))) return false;
    s.send("Y\r");
  }
  if (fail("backup", s.waitForScreenContains("Press SPACEBAR to begin"))) return false;
  // From here on the waits search the bytes written: the archiver's lines make the
  // scrollback long, and a screen snapshot at each chunk would slow the terminal.
  std::size_t seen = s.rawOutput().size();
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    const std::optional<std::size_t> at =
        s.waitForOutput("Place an EMPTY 1.44MB disk.  Press Y when ready.", seen, 120s);
    if (!at) {
      std::fprintf(stderr, "backup: no prompt for disk %d\n", disk);
      return false;
    }
    seen = *at;
    if (disk > 1) takeDiskOut(box, disk - 1);
    s.send("y");
  }
  if (s.waitExit(120s) != e2e::ExitStatus::exited(0)) {
    std::fprintf(stderr, "backup: the wizard did not end with status 0\n");
    return false;
  }
  takeDiskOut(box, 3);
  if (!bench::disksFilled(box)) return false;
  report("terminal bytes: whole backup of the floppies set", s.rawOutput(), wholeBackupGoal, files);
  return true;
}

}  // namespace

// --dump also shows each capture on standard error, escape sequences spelled out.
int main(int argc, char** argv) {
  dump = argc > 1 && std::string(argv[1]) == "--dump";
  bool ok = openingScreen();
  ok = adviewScreen() && ok;
  ok = wholeBackup() && ok;
  return ok ? 0 : 1;
}
