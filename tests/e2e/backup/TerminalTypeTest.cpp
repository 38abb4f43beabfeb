// The wizard on the terminal types sysops use, each named by TERM: its own F1 and
// editing keys work, the screen goes out in the terminal's own sequences (no colour
// where it has none, its own cursor addressing), and a terminal that cannot place
// the cursor is refused before anything is sent.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TerminalDescription.h"
#include "WholeBackup.h"
#include "WizardSession.h"
#include "harness/ExitStatus.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"

namespace backup::e2e {
namespace {

// Judged by infocmp's exit status alone, its output thrown away. Where infocmp itself is not
// installed the shell's status is not 0 either, so the terminal then counts as not described.
bool described(const std::string& term) {
  return std::system(("infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

::e2e::SessionOptions wizardOn(const std::string& term, const ::e2e::Sandbox& floppy,
                               const ::e2e::Sandbox& disk) {
  ::e2e::SessionOptions o;
  o.argv = {::e2e::binaryPath("KVBACK10")};
  o.environment = {"TERM=" + term,
                   "KVDOS_DRIVES=A=" + floppy.root().string() + ";C=" + disk.root().string()};
  return o;
}

TEST(TerminalTypeE2E, EachTerminalsOwnF1AndEditingKeysWork) {
  if (!std::filesystem::exists(::e2e::binaryPath("KVBACK10"))) GTEST_SKIP() << "not built";
  const struct {
    const char* term;
    const char* f1;
    const char* left;
    const char* deleteKey;  // nullptr: the terminal's Delete is no sequence of its own
  } terminals[] = {
      {"xterm", "\x1bOP", "\x1b[D", "\x1b[3~"},
      {"linux", "\x1b[[A", "\x1b[D", "\x1b[3~"},
      {"putty", "\x1b[11~", "\x1b[D", "\x1b[3~"},
      {"scoansi", "\x1b[M", "\x1b[D", nullptr},
  };
  // One pair of folders serves every round: each leaves through the abort question before the
  // drive question is answered.
  const ::e2e::Sandbox floppy;
  const ::e2e::Sandbox disk;
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.term);
    if (!described(t.term)) {
      std::printf("no terminfo description of %s here: not checked\n", t.term);
      continue;
    }
    ::e2e::PtySession s(wizardOn(t.term, floppy, disk));
    ASSERT_TRUE(s.waitForText(11, "?"));
    // The edit only comes out right if both keys are understood: CDX, Left onto the X, Delete
    // leaves CD, and \KV completes CD\KV. Without a Delete sequence the answer is typed straight,
    // so that only F1 is tested.
    if (t.deleteKey != nullptr) {
      s.send("CDX");
      s.send(t.left);
      s.send(t.deleteKey);
      s.send("\\KV");
    } else {
      s.send("CD\\KV");
    }
    s.send(t.f1);  // taken by the wizard, not typed into the answer
    ASSERT_TRUE(s.waitForText(11, "? CD\\KV"));
    // A key sequence the wizard did not know could show up as a bell even where the answer reads
    // right.
    EXPECT_EQ(s.screen().bells, 0);
    s.send("\r");
    ASSERT_TRUE(s.waitForText(1, kAbortQuestion));
    s.send("Y\r");
    ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
    EXPECT_TRUE(s.terminalRestored());
  }
}

TEST(TerminalTypeE2E, ATerminalThatCannotPlaceTheCursorIsRefusedUntouched) {
  for (const char* program : {"KVBACK10", "adview"}) {
    SCOPED_TRACE(program);
    if (!std::filesystem::exists(::e2e::binaryPath(program))) GTEST_SKIP() << "not built";
    const ::e2e::Sandbox floppy;
    const ::e2e::Sandbox disk;
    ::e2e::SessionOptions o = wizardOn("dumb", floppy, disk);
    // Only the program is exchanged; TERM=dumb and the drives stay the same for both.
    o.argv = {::e2e::binaryPath(program)};
    ::e2e::PtySession s(o);
    ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(1)));
    EXPECT_TRUE(s.terminalRestored());
    // The comparison takes in the raw output as a whole, so a single escape sequence sent before
    // or after the message fails it.
    EXPECT_EQ(s.rawOutput(),
              std::string(program) +
                  ": the terminal type TERM=dumb cannot place the cursor; run the programs in a "
                  "terminal that can (TERM=xterm, linux, vt100, ...)\r\n");
  }
}

// The parameters of the SGR sequences (ESC [ ... m) in bytes that set a colour: 30-39
// and 90-97 for the foreground, 40-49 and 100-107 for the background, each with the
// bytes around it.
std::vector<std::string> colourParameters(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;:", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'm') continue;
    const std::string_view params = bytes.substr(at + 2, end - at - 2);
    for (std::size_t from = 0; from <= params.size();) {
      const std::size_t cut = std::min(params.find_first_of(";:", from), params.size());
      const std::string_view p = params.substr(from, cut - from);
      const bool colour = (p.size() == 2 && (p[0] == '3' || p[0] == '4' || p[0] == '9')) ||
                          (p.size() == 3 && p[0] == '1' && p[1] == '0');
      if (colour)
        found.push_back(std::string(p) + " in " + std::string(bytes.substr(at, end - at + 1)));
      from = cut + 1;
    }
  }
  return found;
}

std::string shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

TEST(TerminalTypeE2E, OnAVt100AWholeBackupSendsNoColour) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  if (!described("vt100")) GTEST_SKIP() << "no terminfo description of vt100";
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("TERM=vt100");
  ::e2e::PtySession s(options);
  ASSERT_NO_FATAL_FAILURE(runWholeBackup(s, [](int) {}));
  const std::vector<std::string> colours = colourParameters(s.rawOutput());
  EXPECT_TRUE(colours.empty()) << colours.size() << " colour parameters, the first "
                               << shown(colours.front());
}

// On an adm3a, which knows no ESC [ sequence at all, a whole backup (without the
// clearing pass) is driven by the bytes it sends, which the emulator cannot read.
TEST(TerminalTypeE2E, OnAnAdm3aTheCursorIsPlacedByItsOwnAddressingAndNoCsiIsSent) {
  if (!programsBuilt()) GTEST_SKIP() << "the programs are not built";
  const std::optional<std::string> startPrompt = cursorAddressOn("adm3a", 22, 24);
  if (!startPrompt) GTEST_SKIP() << "no terminfo description of adm3a";
  BackupSandbox sandbox;
  ::e2e::SessionOptions options = sandbox.options();
  options.environment.push_back("TERM=adm3a");
  ::e2e::PtySession s(options);
  ASSERT_TRUE(s.waitForRawMode());
  std::optional<std::size_t> at = s.waitForOutput(kDirectoryQuestion);
  ASSERT_TRUE(at) << shown(s.rawOutput());
  s.send("CD\\KV\r");
  for (const auto& [text, answer] :
       {std::pair{kDriveQuestion, "A\r"}, std::pair{kClearQuestion, "N\r"}}) {
    ASSERT_TRUE(at = s.waitForOutput(text, *at)) << shown(s.rawOutput());
    s.send(answer);
  }
  ASSERT_TRUE(at = s.waitForOutput("Press SPACEBAR to begin", *at)) << shown(s.rawOutput());
  const std::size_t startPromptAt = *at;
  s.send(" ");
  for (int disk = 1; disk <= 3; ++disk) {
    at = s.waitForOutput("Place an EMPTY 1.44MB disk.  Press Y when ready.", *at,
                         std::chrono::seconds(60));
    ASSERT_TRUE(at) << "disk " << disk << ":\n" << shown(s.rawOutput());
    s.send("y");
  }
  ASSERT_TRUE(s.waitForOutput("Kelvarin is now backed up on 3 different disks", *at));
  ASSERT_TRUE(s.exitsWith(::e2e::ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());

  const std::string out = s.rawOutput();
  const std::size_t csi = out.find("\x1b[");
  EXPECT_EQ(csi, std::string::npos)
      << "an ESC [ sequence: " << shown(out.substr(csi == std::string::npos ? 0 : csi, 16));
  // The start prompt on row 23, column 25, is placed by the description's cup.
  EXPECT_NE(out.rfind(*startPrompt, startPromptAt), std::string::npos)
      << "no " << shown(*startPrompt) << " before the start prompt in "
      << shown(out.substr(startPromptAt - std::min<std::size_t>(startPromptAt, 200),
                          std::min<std::size_t>(startPromptAt, 200)));
}

}  // namespace
}  // namespace backup::e2e
