/*
 * Checks the drive session: the current drive and the directory of each drive, kept in a state
 * file that KVDOS_STATE names so that child processes can join. A session that finds no usable
 * name starts its own private file and removes it at the end, while one that joins shares the
 * existing file and leaves it in place. Changes made by one session reach another only when that
 * one reloads. The tests also cover which state files are refused, the errors for damaged text,
 * and the text format itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  // E's root lies inside C's, so a directory below c/e belongs to both drives and the choice
  // between them can be tested. KVDOS_STATE is cleared for the fixture's lifetime, so that a
  // session around the test run is not joined by accident.
  SessionTest()
      : map("KVDOS_DRIVES", "A=" + tree.directory("a") + ";C=" + tree.directory("c") +
                                ";E=" + tree.directory("c/e")),
        noState("KVDOS_STATE", std::nullopt) {
    tree.directory("c/KV/DATA");
    tree.directory("c/e/X");
  }

  kvtest::TempTree tree;
  kvtest::ScopedVariable map;
  kvtest::ScopedVariable noState;
};

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask keeps the permission bits and drops the file type, so the result can be compared with
  // values such as 0600.
  return info.st_mode & 07777;
}

TEST_F(SessionTest, StartsPrivatelyFromTheWorkingDirectoryAndCleansUp) {
  const kvtest::ScopedDirectory here(tree.path("c/KV/DATA"));
  std::string file;
  {
    // The inner block ends the session before the checks for removal below; the file name is
    // copied out because the session is gone by then.
    const DriveSession session;
    file = session.stateFile();
    EXPECT_TRUE(session.startedHere());
    // This has to be an ASSERT: the next line compares the pointer with a std::string, which must
    // not be done with a null pointer.
    ASSERT_NE(std::getenv("KVDOS_STATE"), nullptr);
    EXPECT_EQ(std::getenv("KVDOS_STATE"), file);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(std::filesystem::path(file).parent_path()), 0700u);
    EXPECT_EQ(session.state().current, 'C');
    EXPECT_EQ(session.dosDirectory('C'), "C:\\KV\\DATA");
    EXPECT_EQ(session.currentHostDirectory(), tree.path("c/KV/DATA"));
    EXPECT_EQ(kvtest::readFile(file), "kvdos-drive-session 1\ncurrent C\ndir C \\KV\\DATA\n");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()));
  EXPECT_EQ(std::getenv("KVDOS_STATE"), nullptr);
}

// c/e/X lies below the roots of both C and E, and E wins because its root is longer. The tree's
// own root lies below no mapped drive, so the session falls back to C:\.
TEST_F(SessionTest, FreshStateFollowsTheLongestRootOrFallsBackToC) {
  struct Case {
    const char* where;
    char drive;
    pc::Bytes directory;
  };
  const Case cases[] = {
      {"c/e/X", 'E', "E:\\X"}, {"c/e", 'E', "E:\\"}, {"a", 'A', "A:\\"}, {"", 'C', "C:\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const kvtest::ScopedDirectory here(tree.path(c.where));
    const DriveSession session;
    EXPECT_EQ(session.state().current, c.drive);
    EXPECT_EQ(session.dosDirectory(c.drive), c.directory);
  }
}

TEST_F(SessionTest, JoinedSessionsShareOneStateFile) {
  const kvtest::ScopedDirectory here(tree.root());
  DriveSession parent;
  EXPECT_EQ(parent.state().current, 'C');
  {
    DriveSession child;  // joins through KVDOS_STATE, as a child process would
    EXPECT_FALSE(child.startedHere());
    EXPECT_EQ(child.stateFile(), parent.stateFile());
    child.setDirectory('C', {"KV"});
    child.setCurrentDrive('A');
  }
  // The child has ended by now; as it only joined, its end must not take the file away from the
  // parent.
  EXPECT_TRUE(std::filesystem::exists(parent.stateFile()));
  EXPECT_EQ(parent.state().current, 'C');  // not yet read back
  parent.reload();
  EXPECT_EQ(parent.state().current, 'A');
  EXPECT_EQ(parent.dosDirectory('C'), "C:\\KV");
  // The path is relative to C's directory, so it finds DATA only if the reload brought in the
  // child's change to KV as well.
  EXPECT_EQ(parent.resolve("C:DATA").hostPath, tree.path("c/KV/DATA"));
}

// A child's state of the same size written right after the last one, over and over,
// so that times and inode numbers of consecutive states can coincide: every one is
// read back all the same.
TEST_F(SessionTest, ReloadSeesEveryChangeOfTheFile) {
  const kvtest::ScopedDirectory here(tree.root());
  tree.directory("c/KV/LOGS");
  DriveSession parent;
  for (int i = 0; i < 200; ++i) {
    // LOGS and DATA have the same length, so the file's size never gives the change away.
    const std::vector<pc::Bytes> dir = {"KV", i % 2 ? "LOGS" : "DATA"};
    {
      DriveSession child;
      child.setDirectory('C', dir);
    }
    parent.reload();
    ASSERT_EQ(parent.state().directory('C'), dir) << "after change " << i;
    parent.reload();  // unchanged
    ASSERT_EQ(parent.state().directory('C'), dir);
  }
  // Rewritten in place, the way no session writes it.
  writeDriveStateFile(parent.stateFile(), DriveState{'A', {}});
  {
    // Opening with O_TRUNC keeps the same inode, so a reload that looked only for a replaced file
    // would miss this change.
    const int fd = ::open(parent.stateFile().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const pc::Bytes text = formatDriveState(DriveState{'C', {{'C', {"KV"}}}});
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  parent.reload();
  EXPECT_EQ(parent.dosDirectory('C'), "C:\\KV");
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted too. That does no harm, since only the difference
  // between two counts matters and both include it.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A reload of an unchanged file keeps the one descriptor it holds and reads nothing.
TEST_F(SessionTest, ReloadsOfAnUnchangedFileHoldOneDescriptor) {
  const kvtest::ScopedDirectory here(tree.root());
  DriveSession session;
  // The first reload comes before the count, so that whatever descriptor it keeps is already
  // included in the baseline.
  session.reload();
  const std::size_t held = openDescriptors();
  for (int i = 0; i < 20; ++i) session.reload();
  EXPECT_EQ(openDescriptors(), held);
}

TEST_F(SessionTest, StaleVariableStartsAFreshSession) {
  // Neither the file nor its directory exists, as after the session that wrote the name has ended.
  const std::string stale = tree.path("gone/state");
  const kvtest::ScopedVariable named("KVDOS_STATE", stale);
  {
    const DriveSession session;
    EXPECT_TRUE(session.startedHere());
    EXPECT_NE(session.stateFile(), stale);
  }
  // The session puts back the value it found, stale as it is, instead of clearing the variable.
  EXPECT_EQ(std::getenv("KVDOS_STATE"), stale);
}

// Each text breaks one rule of the format, and the error has to name both the file and the fault.
// The last text is well formed but names a drive outside the map, so it is refused only when held
// against the map and carries no line number.
TEST_F(SessionTest, DamagedStateIsAnErrorNotAReset) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "line 1: empty file"},
      {"kvdos-drive-session 2\ncurrent C\n", "line 1: not a drive session state"},
      {"kvdos-drive-session 1\n", "no current drive"},
      {"kvdos-drive-session 1\ncurrent C", "line 2: unterminated line"},
      {"kvdos-drive-session 1\ncurrent c\n", "line 2: bad current drive"},
      {"kvdos-drive-session 1\ncurrent C\ncurrent A\n", "line 3: current drive given twice"},
      {"kvdos-drive-session 1\ncurrent C\ndir C KV\n", "line 3: bad directory line"},
      {"kvdos-drive-session 1\ncurrent C\ndir C \\KV\\\\X\n", "line 3: bad directory name"},
      {"kvdos-drive-session 1\ncurrent C\ndir C \\KV\\..\n", "line 3: bad directory name"},
      {"kvdos-drive-session 1\ncurrent C\ndir C \\A\ndir C \\B\n", "line 4: directory of one"},
      {"kvdos-drive-session 1\ncurrent C\nlast A\n", "line 3: unknown entry"},
      {"kvdos-drive-session 1\ncurrent Q\n", "current drive Q: is not in the drive map"},
  };
  const std::string file = tree.file("state", "");
  const kvtest::ScopedVariable named("KVDOS_STATE", file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    tree.file("state", c.text);
    try {
      const DriveSession session;
      ADD_FAILURE() << "accepted";
    } catch (const DriveError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(file), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A refused file must not be rewritten or removed, or the evidence of the damage would be
    // lost.
    EXPECT_EQ(kvtest::readFile(file), c.text);  // left as it was
  }
}

// The state file decides where DEL *.* runs: only a small regular file of this user
// that nobody else may write is taken, and nothing is read from anything else.
TEST_F(SessionTest, RefusesStateFilesThatAreNotPlainlyTheUsers) {
  // The content is valid, so a refusal of the shared, open or foreign file can come only from its
  // mode or owner.
  const std::string good = "kvdos-drive-session 1\ncurrent C\n";
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  const std::string fifo = tree.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Mode 0620 lets the group write and 0602 lets everyone else write; either is enough for a
  // refusal. They are set by chmod because the umask could strip these bits at creation.
  const std::string shared = tree.file("shared", good);
  ::chmod(shared.c_str(), 0620);
  const std::string open = tree.file("open", good);
  ::chmod(open.c_str(), 0602);
  // The valid start does not help: the file exceeds the bound by exactly the length of that start.
  const std::string huge = tree.file("huge", good + std::string(maxDriveStateBytes, '#'));
  const std::string foreign = tree.file("foreign", good);
  // Giving a file away normally needs privilege, so the foreign case is added only where chown
  // succeeds. The group argument of -1 leaves the group unchanged.
  const bool canChown = ::chown(foreign.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
  struct Case {
    std::string file;
    const char* message;
  };
  std::vector<Case> cases = {
      {"/dev/zero", "is not a regular file"},
      {fifo, "is not a regular file"},
      {tree.path("c"), "is not a regular file"},
      {shared, "can be written by other users"},
      {open, "can be written by other users"},
      {huge, "is longer than 64 KiB"},
      // A regular file of this user whose read fails: refused with the error.
      {"/proc/self/mem", "Input/output error"},
  };
  if (canChown) cases.push_back({foreign, "belongs to another user"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const kvtest::ScopedVariable named("KVDOS_STATE", c.file);
    try {
      const DriveSession session;
      ADD_FAILURE() << "accepted";
    } catch (const DriveError& error) {
      // The whole message is compared here, not a part of it, so a change of wording in the
      // session must be followed in this table.
      EXPECT_EQ(error.what(), "drive session state " + c.file + ": " + c.message +
                                  (c.file == huge ? ", so it is no drive session state" : ""));
    }
  }
  // At the bound itself a file is still read (and here parsed as damaged).
  const std::string edge =
      tree.file("edge", good + "x" + std::string(maxDriveStateBytes - good.size() - 2, '#') + "\n");
  // The edge file's length is good.size() + 1 + (maxDriveStateBytes - good.size() - 2) + 1, which
  // is maxDriveStateBytes exactly. Its third line, the "x" and the filler, is what the parser
  // rejects, which proves that the file was read.
  const kvtest::ScopedVariable named("KVDOS_STATE", edge);
  try {
    const DriveSession session;
    ADD_FAILURE() << "accepted";
  } catch (const DriveError& error) {
    EXPECT_NE(std::string(error.what()).find("line 3: unknown entry"), std::string::npos)
        << error.what();
  }
}

// B has no entry in the map and acts as a second name for A's drive. Setting B's directory
// therefore moves A too, while each letter is still shown as it was asked for.
TEST_F(SessionTest, TheUnmappedFloppyLetterSharesTheCurrentDirectory) {
  tree.file("a/X/OLD.ZIP", "old");
  DriveSession session;
  session.setDirectory('B', {"X"});
  EXPECT_EQ(session.dosDirectory('A'), "A:\\X");
  EXPECT_EQ(session.dosDirectory('B'), "B:\\X");
  EXPECT_EQ(session.hostDirectory('B'), tree.path("a/X"));
  const ResolvedPath old = session.resolve("B:OLD.ZIP");
  ASSERT_TRUE(old.found());
  EXPECT_EQ(old.hostPath, tree.path("a/X/OLD.ZIP"));
  session.setCurrentDrive('B');
  EXPECT_EQ(session.currentHostDirectory(), tree.path("a/X"));
}

TEST(DriveStateTest, FormatsAndParsesBack) {
  DriveState state;
  state.current = 'A';
  // An empty list of names is the root, written as a lone backslash; a name with a space needs no
  // quoting, because the directory runs to the end of its line.
  state.directories['A'] = {};
  state.directories['C'] = {"KV", "Data dir", "x.y"};
  const pc::Bytes text = formatDriveState(state);
  EXPECT_EQ(text, "kvdos-drive-session 1\ncurrent A\ndir A \\\ndir C \\KV\\Data dir\\x.y\n");
  EXPECT_EQ(parseDriveState(text), state);
}

}  // namespace
}  // namespace dosfs
