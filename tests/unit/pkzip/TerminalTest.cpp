// The archiver on a terminal of its own, alone and through the interpreter: what is
// typed while it packs is not echoed and stays unread, and the terminal's settings
// are as found when it has ended.

#include <gtest/gtest.h>

#include "tests/support/PtyProcess.h"
#include "tests/support/ShellFixture.h"
#include "tests/unit/pkzip/ZipFixture.h"

namespace {

using kvtest::PtyProcess;

class ArchiverTerminalTest : public kvtest::ShellFixture {
 protected:
  ArchiverTerminalTest() : dosPath("PATH", "D:\\") {
    tree.file("c/KV/USERS.DAT", "users");
    tree.file("c/KV/CONFIG.SYS", "FILES=30\n");
    session->setDirectory('C', {"KV"});
  }
  kvtest::ScopedVariable dosPath;
};

TEST_F(ArchiverTerminalTest, KeysTypedWhileItPacksAreNeitherEchoedNorTaken) {
  const struct {
    const char* program;
    const char* argument;
  } cases[] = {{"pkzip", "MAIN.ZIP"}, {"command", "/C PKZIP MAIN.ZIP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::filesystem::remove(tree.path("c/KV/MAIN.ZIP"));
    // Output suspended from the start keeps the archiver from ending before the keys
    // are typed (an XOFF typed after the start may be taken too late). XOFF and XON
    // typed meanwhile are the terminal's own: they are no input of the archiver's.
    PtyProcess run(std::string(KV_BIN_DIR "/") + c.program, {c.argument}, tree.root(),
                   kvtest::shellSettings(), true);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitUntilQuiet());
    run.type("\x13QZQZ");
    run.resumeOutput();
    run.type("\x11");
    EXPECT_EQ(run.wait(), 0) << run.output();
    EXPECT_NE(run.output().find("MAIN.ZIP: 2 files packed"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("QZ"), std::string::npos) << run.output();
    EXPECT_TRUE(kvtest::sameSettings(run.settingsNow(), run.found()));
    EXPECT_EQ(run.unreadInput(), "QZQZ");
    EXPECT_EQ(kvtest::entriesOf(tree.path("c/KV/MAIN.ZIP")).size(), 2u);
  }
}

}  // namespace
