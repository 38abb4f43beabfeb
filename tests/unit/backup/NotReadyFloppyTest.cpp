// The wizard over the real interpreter's MOVE, run in-process on a drive session
// whose mount check the test answers: the floppy taken out at the third disk prompt,
// before Y, leaves MSGS.ZIP on C: and ends the run with the failed commands' list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "SimInterpreter.h"
#include "WizardTestSupport.h"
#include "backup/Run.h"
#include "command/Commands.h"
#include "tests/support/FakeMounts.h"
#include "tests/support/TempTree.h"

namespace backup::test {
namespace {

namespace fs = std::filesystem;

// Runs line through the interpreter in directory (below C:); its exit status.
int interpret(dosfs::DriveSession& session, const std::string& directory, const std::string& line) {
  std::vector<pc::Bytes> names;
  std::size_t from = 3;  // after "C:\"
  while (from < directory.size()) {
    const std::size_t end = std::min(directory.find('\\', from), directory.size());
    names.push_back(directory.substr(from, end - from));
    from = end + 1;
  }
  session.setCurrentDrive('C');
  session.setDirectory('C', names);
  std::FILE* out = std::tmpfile();
  command::CommandContext context{session, out, out, out};
  const int status = command::runLine(context, line);
  std::fclose(out);
  return status;
}

TEST(NotReadyFloppy, TakenOutBeforeYTheArchiveStaysOnCAndTheRunListsTheMove) {
  kvtest::TempTree tree;
  const kvtest::ScopedVariable map("KVDOS_DRIVES",
                                   "A@=" + tree.directory("a") + ";C=" + tree.directory("c"));
  const kvtest::ScopedVariable noState("KVDOS_STATE", std::nullopt);
  tree.file("c/KV/MAIN.ZIP", "main");
  for (const char* set : {"DATA", "LOGS", "MENU", "MISC", "MSGS"}) {
    tree.file(std::string("c/KV/") + set + "/" + set + ".ZIP", set);
  }
  int prompts = 0;
  auto mounts = std::make_shared<kvtest::FakeMounts>([&](const std::string&) {
    return prompts < 3;  // taken out while the third disk is asked for
  });
  dosfs::DriveSession session(mounts);

  pc::sim::SimMachine m;
  SimInterpreter shell(m);
  shell.also = [&](const std::string& line) {
    if (line.rfind("MOVE ", 0) == 0) {
      const int status = interpret(session, shell.ran.back().directory, line);
      m.dos.returned = {static_cast<std::uint8_t>(status), 0};
    }
  };
  m.display.afterWrite = [&](pc::Position, pc::BytesView text) {
    if (text.find("Place an EMPTY 1.44MB disk.") != pc::BytesView::npos) ++prompts;
  };
  m.keyboard.type("CD\\KV\ra\rn\r yyy");
  EXPECT_EQ(m.run(backup::run), 1);
  EXPECT_EQ(prompts, 3);
  EXPECT_NE(m.display.screenText().find("Kelvarin is NOT fully backed up. These commands failed:\n"
                                        "  MOVE MSGS.ZIP A: (exit status 1)"),
            std::string::npos)
      << m.display.screenText();
  EXPECT_TRUE(fs::exists(tree.path("c/KV/MSGS/MSGS.ZIP")));
  EXPECT_FALSE(fs::exists(tree.path("a/MSGS.ZIP")));
  for (const char* moved : {"MAIN.ZIP", "DATA.ZIP", "LOGS.ZIP", "MENU.ZIP", "MISC.ZIP"}) {
    EXPECT_TRUE(fs::exists(tree.path(std::string("a/") + moved))) << moved;
  }
}

}  // namespace
}  // namespace backup::test
