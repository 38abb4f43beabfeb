// A floppy drive given as a mount point with nothing mounted: the interpreter's
// commands fail with the DOS message and leave every file where it was, in the folder
// beneath too; a disk taken out between a command's look at the drive and its write
// is found at the write. The interpreter runs in-process over a session whose mount
// check the test answers; the stand-ins run as processes over a bare folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "command/Commands.h"
#include "tests/support/FakeMounts.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TempTree.h"

namespace command {
namespace {

namespace fs = std::filesystem;

struct LineRun {
  int status = -1;
  std::string out;
  std::string err;
};

class NotReadyTest : public ::testing::Test {
 protected:
  NotReadyTest()
      : map("KVDOS_DRIVES", "A@=" + tree.directory("a") + ";C=" + tree.directory("c")),
        noState("KVDOS_STATE", std::nullopt) {
    tree.file("a/BARE.TXT", "in the folder beneath the mount point");
    tree.file("c/KV/MAIN.ZIP", std::string(3000, 'm'));
    tree.file("c/KV/MSGS.ZIP", std::string(2000, 's'));
    session = std::make_unique<dosfs::DriveSession>(mounts);
    session->setDirectory('C', {"KV"});
  }

  // Runs line with input as the answers to its questions.
  LineRun run(const std::string& line, const std::string& input = "") {
    char* out = nullptr;
    char* err = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    std::FILE* outStream = ::open_memstream(&out, &outSize);
    std::FILE* errStream = ::open_memstream(&err, &errSize);
    std::string answers = input;
    in = ::fmemopen(answers.data(), answers.size() + 1, "r");
    CommandContext context{*session, outStream, errStream, in};
    LineRun result;
    result.status = runLine(context, line);
    std::fclose(outStream);
    std::fclose(errStream);
    std::fclose(in);
    in = nullptr;
    result.out.assign(out, outSize);
    result.err.assign(err, errSize);
    std::free(out);
    std::free(err);
    return result;
  }
  std::vector<std::string> names(const std::string& relative) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tree.path(relative))) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  kvtest::TempTree tree;
  kvtest::ScopedVariable map;
  kvtest::ScopedVariable noState;
  std::function<bool()> mounted = [] { return false; };
  std::shared_ptr<kvtest::FakeMounts> mounts =
      std::make_shared<kvtest::FakeMounts>([this](const std::string&) { return mounted(); });
  std::unique_ptr<dosfs::DriveSession> session;
  std::FILE* in = nullptr;  // the running line's answers
};

TEST_F(NotReadyTest, EveryCommandOnTheDriveFailsAndNothingMoves) {
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {"MOVE MSGS.ZIP A:", "Not ready writing drive A\n"},
      {"MOVE *.ZIP A:\\", "Not ready writing drive A\n"},
      {"DEL A:*.*", "Not ready writing drive A\n"},
      {"DEL A:BARE.TXT", "Not ready writing drive A\n"},
      {"MOVE A:BARE.TXT C:\\", "Not ready reading drive A\n"},
      {"CD A:\\", "Not ready reading drive A\n"},
      {"CD B:", "Not ready reading drive B\n"},  // the same drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const LineRun done = run(c.line, "Y\n");
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.out, "");  // nothing asked, nothing moved
    EXPECT_EQ(done.err, c.err);
    EXPECT_EQ(names("a"), std::vector<std::string>{"BARE.TXT"});
    EXPECT_EQ(names("c/KV"), (std::vector<std::string>{"MAIN.ZIP", "MSGS.ZIP"}));
  }
  EXPECT_FALSE(mounts->asked.empty());
}

// The clearing pass runs "A:", "DEL *.*", "C:": when the switch finds no disk the
// DEL must not empty the drive that was current before.
TEST_F(NotReadyTest, ASwitchToTheDriveWithoutItsDiskLeavesTheNextDeleteOnIt) {
  LineRun done = run("A:");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.err, "Not ready reading drive A\n");
  EXPECT_EQ(session->state().current, 'A');
  done = run("DEL *.*", "Y\n");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "");  // no question about C:\KV
  EXPECT_EQ(done.err, "Not ready writing drive A\n");
  EXPECT_EQ(names("c/KV"), (std::vector<std::string>{"MAIN.ZIP", "MSGS.ZIP"}));
  EXPECT_EQ(names("a"), std::vector<std::string>{"BARE.TXT"});
  EXPECT_EQ(run("C:").status, 0);
  EXPECT_EQ(session->state().current, 'C');
}

TEST_F(NotReadyTest, ADiskTakenOutWhileDeleteAsksIsFoundBeforeAnythingGoes) {
  tree.file("a/OLD.ZIP", "old");
  mounted = [this] { return in == nullptr || std::ftell(in) == 0; };  // until answered
  const LineRun done = run("DEL A:*.*", "Y\n");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "Delete every file in A:\\ (Y/N)? ");
  EXPECT_EQ(done.err, "Not ready writing drive A\n");
  EXPECT_EQ(names("a"), (std::vector<std::string>{"BARE.TXT", "OLD.ZIP"}));
}

TEST_F(NotReadyTest, ADiskTakenOutAfterTheFirstFileOfAMoveKeepsTheRest) {
  mounted = [this] { return !fs::exists(tree.path("a/MAIN.ZIP")); };
  const LineRun done = run("MOVE *.ZIP A:");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.out, "Moved C:\\KV\\MAIN.ZIP to A:\\MAIN.ZIP\n");
  EXPECT_EQ(done.err, "Not ready writing drive A - MSGS.ZIP stays in C:\\KV\n");
  EXPECT_EQ(names("c/KV"), std::vector<std::string>{"MSGS.ZIP"});
  EXPECT_EQ(names("a"), (std::vector<std::string>{"BARE.TXT", "MAIN.ZIP"}));
}

TEST_F(NotReadyTest, AMountedDiskAndAPlainFolderAreUsedAsAlways) {
  mounted = [] { return true; };
  EXPECT_EQ(run("MOVE MAIN.ZIP A:").status, 0);
  EXPECT_EQ(names("a"), (std::vector<std::string>{"BARE.TXT", "MAIN.ZIP"}));
  // The same folder as a plain drive: never asked about.
  const kvtest::ScopedVariable plain("KVDOS_DRIVES",
                                     "A=" + tree.path("a") + ";C=" + tree.path("c"));
  session.reset();
  session = std::make_unique<dosfs::DriveSession>(mounts);
  session->setDirectory('C', {"KV"});
  mounts->asked.clear();
  mounted = [] { return false; };
  EXPECT_EQ(run("MOVE MSGS.ZIP A:").status, 0);
  EXPECT_EQ(run("DEL A:MAIN.ZIP").status, 0);
  EXPECT_EQ(names("a"), (std::vector<std::string>{"BARE.TXT", "MSGS.ZIP"}));
  EXPECT_TRUE(mounts->asked.empty());
}

// The stand-ins as the wizard runs them, over a folder marked as a mount point that
// has nothing mounted: the host's own check finds it bare.
class BareMountPointTest : public kvtest::ShellFixture {
 protected:
  BareMountPointTest()
      : marked("KVDOS_DRIVES",
               "A@=" + tree.directory("a") + ";C=" + tree.directory("c") + ";D=" KV_BIN_DIR) {
    tree.file("a/BARE.TXT", "beneath");
    tree.file("c/KV/MSGS/GENERAL.MSG", "m");
    session->setDirectory('C', {"KV", "MSGS"});
  }
  kvtest::ScopedVariable marked;
};

TEST_F(BareMountPointTest, TheInterpreterAndTheArchiverRefuseTheDrive) {
  ASSERT_EQ(pkzip("MSGS.ZIP").status, 0);
  kvtest::ProcessResult done = command("MOVE MSGS.ZIP A:");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.err, "Not ready writing drive A\n");
  EXPECT_TRUE(fs::exists(tree.path("c/KV/MSGS/MSGS.ZIP")));
  done = pkzip("A:\\NEW.ZIP");
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(done.err, "Not ready writing drive A - A:\\NEW.ZIP not written\n");
  EXPECT_EQ(listing("a"), std::vector<std::string>{"BARE.TXT"});
}

}  // namespace
}  // namespace command
