#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>

#include "command/Commands.h"
#include "command/FileTransfer.h"
#include "dosfs/MoveTemporary.h"
#include "tests/support/ScopedMount.h"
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

  MoveResult move(const std::string& from, char drive, const std::string& to, ReadBack readBack) {
    dosfs::DriveSpace space(drives, drive);
    return moveFile('C', from, space, to, readBack, operations);
  }

  kvtest::TempTree tree;
  dosfs::Drives drives;
  std::string source;
  MoveOperations operations;  // the system's calls unless a test replaces some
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
  for (void (*tamper)(int) : {&flipOneByte, &cutShort}) {
    tampered = 0;
    operations.tamper = tamper;
    const MoveResult result = move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes);
    EXPECT_EQ(result.outcome, MoveOutcome::CopyDiffers);
    EXPECT_EQ(tampered, 1);
    EXPECT_EQ(kvtest::readFile(source), std::string(200000, 'm'));
    EXPECT_TRUE(fs::is_empty(tree.path("a")));  // neither the copy nor its temporary
  }
}

TEST_F(FileTransferTest, VerifiedCopyMovesAndUnverifiedOneIsNeverReadBack) {
  tampered = 0;
  operations.tamper = &flipOneByte;
  EXPECT_EQ(move(source, 'C', tree.path("c/MOVED.ZIP"), ReadBack::No).outcome, MoveOutcome::Moved);
  EXPECT_EQ(tampered, 0);
  operations.tamper = nullptr;
  const std::string moved = tree.path("c/MOVED.ZIP");
  EXPECT_EQ(move(moved, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes).outcome, MoveOutcome::Moved);
  EXPECT_EQ(kvtest::readFile(tree.path("a/MAIN.ZIP")), std::string(200000, 'm'));
  EXPECT_FALSE(fs::exists(moved));
}

// A copy to another drive that is not to be read back (no floppy) is not.
TEST_F(FileTransferTest, CopyAcrossDrivesWithoutReadBackIsNeverReadBack) {
  drives = dosfs::Drives::parse("A=" + tree.directory("a") + ";C=" + tree.directory("c") +
                                ";D=" + tree.directory("d"));
  tampered = 0;
  operations.tamper = &flipOneByte;
  EXPECT_EQ(move(source, 'D', tree.path("d/MAIN.ZIP"), ReadBack::No).outcome, MoveOutcome::Moved);
  EXPECT_EQ(tampered, 0);
  EXPECT_EQ(kvtest::readFile(tree.path("d/MAIN.ZIP")), std::string(200000, 'm'));
}

int chmodFails(int, mode_t) {
  errno = EIO;
  return -1;
}
void countsTampering(int) {
  ++tampered;
}

// A write that failed is not read back, whatever a read back would find.
TEST_F(FileTransferTest, FailedWriteOntoAFloppyStaysAWriteFailure) {
  tampered = 0;
  operations.chmod = &chmodFails;
  operations.tamper = &countsTampering;
  const MoveResult result = move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes);
  EXPECT_EQ(result.outcome, MoveOutcome::WriteFailed);
  EXPECT_EQ(result.hostError, EIO);
  EXPECT_EQ(tampered, 0);
  EXPECT_EQ(kvtest::readFile(source), std::string(200000, 'm'));
  EXPECT_TRUE(fs::is_empty(tree.path("a")));
}

int interruptions = 0;
bool everyOtherCall() {
  if (++interruptions % 2 == 0) return false;
  errno = EINTR;
  return true;
}
ssize_t interruptedRead(int fd, void* buffer, std::size_t size) {
  return everyOtherCall() ? -1 : ::read(fd, buffer, size);
}
ssize_t interruptedWrite(int fd, const void* data, std::size_t size) {
  return everyOtherCall() ? -1 : ::write(fd, data, size);
}
ssize_t interruptedPread(int fd, void* buffer, std::size_t size, off_t offset) {
  return everyOtherCall() ? -1 : ::pread(fd, buffer, size, offset);
}

TEST_F(FileTransferTest, CopyInterruptedBySignalsEndsWhole) {
  interruptions = 0;
  operations.transfers.read = interruptedRead;
  operations.transfers.write = interruptedWrite;
  operations.transfers.pread = interruptedPread;
  EXPECT_EQ(move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes).outcome, MoveOutcome::Moved);
  EXPECT_GT(interruptions, 6) << "reads, writes and the read back were interrupted";
  EXPECT_EQ(kvtest::readFile(tree.path("a/MAIN.ZIP")), std::string(200000, 'm'));
  EXPECT_FALSE(fs::exists(source));
}

int chmodError = 0;
int chmodRefused(int, mode_t) {
  errno = chmodError;
  return -1;
}

// A FAT file system keeps neither permission bits nor times, and its drivers refuse
// a chmod in several ways. On a floppy the data read back is what counts; on any
// other drive a refused chmod still fails the move.
TEST_F(FileTransferTest, FloppyWhoseFileSystemRefusesPermissionBitsStillTakesTheFile) {
  operations.chmod = &chmodRefused;
  for (const int error : {EPERM, ENOSYS, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    chmodError = error;
    tree.file("c/MAIN.ZIP", std::string(200000, 'm'));
    EXPECT_EQ(move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes).outcome,
              MoveOutcome::Moved);
    EXPECT_EQ(kvtest::readFile(tree.path("a/MAIN.ZIP")), std::string(200000, 'm'));
    EXPECT_FALSE(fs::exists(source));
  }
  const struct {
    int error;
    MoveOutcome outcome;
  } onHardDisk[] = {{EPERM, MoveOutcome::WriteRefused}, {ENOSYS, MoveOutcome::WriteFailed}};
  drives = dosfs::Drives::parse("C=" + tree.directory("c") + ";D=" + tree.directory("d"));
  for (const auto& [error, outcome] : onHardDisk) {
    chmodError = error;
    tree.file("c/MAIN.ZIP", "the data");
    const MoveResult result = move(source, 'D', tree.path("d/MAIN.ZIP"), ReadBack::No);
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.hostError, error);
    EXPECT_EQ(kvtest::readFile(source), "the data");
    EXPECT_TRUE(fs::is_empty(tree.path("d")));
  }
}

std::string floppyToList;
std::vector<std::string> namesWhileCopying;
void listFloppy(int) {
  namesWhileCopying.clear();
  for (const auto& entry : fs::directory_iterator(floppyToList)) {
    namesWhileCopying.push_back(entry.path().filename().string());
  }
}

// A floppy without long names must hold the copy under its temporary name.
TEST_F(FileTransferTest, CopyIsWrittenUnderAnEightDotThreeName) {
  floppyToList = tree.path("a");
  operations.tamper = &listFloppy;
  ASSERT_EQ(move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes).outcome, MoveOutcome::Moved);
  ASSERT_EQ(namesWhileCopying.size(), 1u);
  const std::string& name = namesWhileCopying.front();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(~KV[0-9A-Z]{5}\.\$\$\$)"))) << name;
  EXPECT_TRUE(dosfs::isMoveTemporary(name));
}

// A disk or stick smaller than the floppy model is full before the copy is tried.
TEST_F(FileTransferTest, FloppyWithLessRoomThanTheModelIsFullBeforeTheCopy) {
  const auto small = kvtest::ScopedMount::tmpfs(tree.path("a"), 64 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount here: " << small.why();
  const MoveResult result = move(source, 'A', tree.path("a/MAIN.ZIP"), ReadBack::Yes);
  EXPECT_EQ(result.outcome, MoveOutcome::DiskFull);
  EXPECT_EQ(result.hostError, 0);  // refused by the check, not by a failed write
  EXPECT_EQ(kvtest::readFile(source), std::string(200000, 'm'));
  EXPECT_TRUE(fs::is_empty(tree.path("a")));
  tree.file("c/SMALL.ZIP", std::string(30000, 's'));
  EXPECT_EQ(move(tree.path("c/SMALL.ZIP"), 'A', tree.path("a/SMALL.ZIP"), ReadBack::Yes).outcome,
            MoveOutcome::Moved);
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
  // MOVE arguments run in C:\KV, which holds a 70,000-byte MAIN.ZIP.
  CommandRun moveFromKv(pc::BytesView arguments) {
    tree.file("c/KV/MAIN.ZIP", std::string(70000, 'm'));
    session->setDirectory('C', {"KV"});
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(out != nullptr && err != nullptr);
    CommandContext context{*session, out, err, stdin};
    context.moveOperations.close = &closeFailing;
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
                         ") - MAIN.ZIP stays in C:\\KV\n  The next backup adds to "
                         "C:\\KV\\MAIN.ZIP: delete it first for a true snapshot\n");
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
