// The wizard on the terminal types sysops use, each named by TERM: its own F1 and
// editing keys work, and a terminal that cannot place the cursor is refused before
// anything is sent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace backup::e2e
