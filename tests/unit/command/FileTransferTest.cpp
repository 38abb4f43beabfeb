#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command/Commands.h"
#include "command/FileTransfer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TempTree.h"

namespace command {
namespace {

namespace fs = std::filesystem;

class FileTransferTest : public ::testing::Test {
 protected:
  FileTransferTest()
      : drives(dosfs::Drives::parse("A=" + tree.directory("a") + ";C=" + tree.directory("c"))),
        source(tree.file("c/MAIN.ZIP", std::string(200000, 'm'))) {}
  ~FileTransferTest() override { setCopyTamperForTesting(nullptr); }

  kvtest::TempTree tree;
  dosfs::Drives drives;
  std::string source;
};

int tampered = 0;

// What a failing medium does: one byte of the flushed copy reads back wrong.
void flipOneByte(int copy) {
  ++tampered;
  const char wrong = 'X';
  ASSERT_EQ(::pwrite(copy, &wrong, 1, 150000), 1);
}

// A copy that shrank on the medium.
void cutShort(int copy) {
  ++tampered;
  ASSERT_EQ(::ftruncate(copy, 199999), 0);
}

TEST_F(FileTransferTest, CopyThatReadsBackWrongKeepsTheSourceAndLeavesNoCopy) {
  for (const CopyTamper tamper : {&flipOneByte, &cutShort}) {
    tampered = 0;
    setCopyTamperForTesting(tamper);
    const MoveResult result =
        moveFile(drives, 'C', source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::yes);
    EXPECT_EQ(result.outcome, MoveOutcome::copyDiffers);
    EXPECT_EQ(tampered, 1);
    EXPECT_EQ(kvtest::readFile(source), std::string(200000, 'm'));
    EXPECT_TRUE(fs::is_empty(tree.path("a")));  // neither the copy nor its temporary
  }
}

TEST_F(FileTransferTest, VerifiedCopyMovesAndUnverifiedOneIsNeverReadBack) {
  tampered = 0;
  setCopyTamperForTesting(&flipOneByte);
  EXPECT_EQ(moveFile(drives, 'C', source, 'C', tree.path("c/MOVED.ZIP"), ReadBack::no).outcome,
            MoveOutcome::moved);
  EXPECT_EQ(tampered, 0);
  setCopyTamperForTesting(nullptr);
  const std::string moved = tree.path("c/MOVED.ZIP");
  EXPECT_EQ(moveFile(drives, 'C', moved, 'A', tree.path("a/MAIN.ZIP"), ReadBack::yes).outcome,
            MoveOutcome::moved);
  EXPECT_EQ(kvtest::readFile(tree.path("a/MAIN.ZIP")), std::string(200000, 'm'));
  EXPECT_FALSE(fs::exists(moved));
}

// What a medium that writes late does: the close reports the write that failed.
int closeFailing(int copy) {
  ::close(copy);
  errno = EIO;
  return -1;
}

// Everything a stream received, from its start.
std::string contents(std::FILE* stream) {
  std::rewind(stream);
  std::string all;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
    all.push_back(static_cast<char>(c));
  return all;
}

struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};

class FailingCloseTest : public kvtest::ShellFixture {
 protected:
  FailingCloseTest() { setCopyCloseForTesting(&closeFailing); }
  ~FailingCloseTest() override { setCopyCloseForTesting(nullptr); }

  // MOVE arguments run in C:\KV, which holds a 70,000-byte MAIN.ZIP.
  CommandRun moveFromKv(pc::BytesView arguments) {
    tree.file("c/KV/MAIN.ZIP", std::string(70000, 'm'));
    session->setDirectory('C', {"KV"});
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(out != nullptr && err != nullptr);
    CommandContext context{*session, out, err, stdin};
    CommandRun run{moveFiles(context, arguments), contents(out), contents(err)};
    std::fclose(out);
    std::fclose(err);
    return run;
  }
};

TEST_F(FailingCloseTest, CopyAcrossDrivesWhoseCloseFailsIsAFailedMoveThatKeepsTheSource) {
  const CommandRun run = moveFromKv("MAIN.ZIP A:");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Cannot write A:\\MAIN.ZIP (" + std::string(std::strerror(EIO)) +
                         ") - MAIN.ZIP stays in C:\\KV\n");
  EXPECT_EQ(kvtest::readFile(tree.path("c/KV/MAIN.ZIP")), std::string(70000, 'm'));
  EXPECT_TRUE(listing("a").empty());  // neither the copy nor its temporary
}

TEST_F(FailingCloseTest, CopyWhoseCloseFailsLeavesTheFileItWouldHaveReplaced) {
  tree.file("a/MAIN.ZIP", "the backup of last week");
  EXPECT_EQ(moveFromKv("MAIN.ZIP A:").status, 1);
  EXPECT_EQ(kvtest::readFile(tree.path("c/KV/MAIN.ZIP")), std::string(70000, 'm'));
  EXPECT_EQ(kvtest::readFile(tree.path("a/MAIN.ZIP")), "the backup of last week");
  EXPECT_EQ(listing("a"), std::vector<std::string>{"MAIN.ZIP"});
}

}  // namespace
}  // namespace command
