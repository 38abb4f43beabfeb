/*
 * Checks how DOS paths become host paths, using a temporary tree that stands in for the drives.
 * The fixture builds the tree, the drive map and the per-drive current directories, and tables of
 * paths then go through one helper that compares the error and, where given, the host path. The
 * later tests add links, a second drive's directory or a missing current directory to the same
 * state before they resolve.
 */
#include <gtest/gtest.h>

#include "dosfs/DosPathResolve.h"
#include "tests/support/TempTree.h"

namespace dosfs {
namespace {

class ResolveTest : public ::testing::Test {
 protected:
  // Drive A is mapped to a path that is never created, which is what makes "A:\X" answer
  // driveNotReady rather than invalidDrive, the answer for the unmapped Q.
  ResolveTest()
      : drives(Drives::parse("A=" + tree.path("floppy") + ";C=" + tree.directory("c") +
                             ";D=" + tree.directory("d"))) {
    tree.file("c/KV/DATA/users.dat", "u");
    tree.file("c/KV/Main.cfg", "m");
    tree.directory("c/KV/LOGS");
    // Three spellings of one DOS name need a case-sensitive host file system. In byte order "DATA"
    // comes before "Data" and "data", because capitals sort before small letters, so "dAtA" has to
    // resolve to "DATA".
    tree.directory("c/CASE/Data");
    tree.directory("c/CASE/DATA");
    tree.directory("c/CASE/data");
    state.current = 'C';
    state.directories['C'] = {"KV"};
  }

  struct Case {
    const char* path;
    std::uint16_t error;
    const char* host;  // below the tree, when the host path is known
  };
  template <std::size_t N>
  void expectResolutions(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      const ResolvedPath resolved = resolveDosPath(drives, state, c.path);
      EXPECT_EQ(resolved.error, c.error);
      // A null host leaves the host path unchecked; the tables use it where the error is the whole
      // expected answer.
      if (c.host != nullptr) {
        EXPECT_EQ(resolved.hostPath, tree.path(c.host));
      }
    }
  }

  // The tree has to be declared before the drives, because members are initialised in this order
  // and the map is built from the tree's paths.
  kvtest::TempTree tree;
  Drives drives;
  DriveState state;
};

// A missing last name still yields a host path, so that a caller could create the file there,
// while a missing or non-directory name earlier in the path is pathNotFound. "NOPE\.." shows that
// ".." does not excuse a missing directory before it. From C:\KV, "..\.." fails because the first
// step already reaches the root.
TEST_F(ResolveTest, FindsNamesFromTheCurrentDirectory) {
  const Case cases[] = {
      {"", 0, "c/KV"},
      {".", 0, "c/KV"},
      {"DATA", 0, "c/KV/DATA"},
      {"data\\USERS.DAT", 0, "c/KV/DATA/users.dat"},
      {"main.CFG", 0, "c/KV/Main.cfg"},
      {"..", 0, "c"},
      {"..\\kv\\.\\logs", 0, "c/KV/LOGS"},
      {"\\KV\\DATA", 0, "c/KV/DATA"},
      {"C:/kv/data/", 0, "c/KV/DATA"},
      {"C:DATA", 0, "c/KV/DATA"},
      {"D:", 0, "d"},
      {"\\CASE\\DATA", 0, "c/CASE/DATA"},  // the exact spelling first
      {"\\CASE\\dAtA", 0, "c/CASE/DATA"},  // then the first match in byte order
      {"NEW.ZIP", pc::dosError::fileNotFound, "c/KV/NEW.ZIP"},
      {"DATA\\NEW.ZIP", pc::dosError::fileNotFound, "c/KV/DATA/NEW.ZIP"},
      {"NOPE\\X", pc::dosError::pathNotFound, nullptr},
      {"NOPE\\..", pc::dosError::pathNotFound, nullptr},
      {"MAIN.CFG\\X", pc::dosError::pathNotFound, nullptr},
      {"..\\..", pc::dosError::pathNotFound, nullptr},
      {"\\..", pc::dosError::pathNotFound, nullptr},
      {"A|B", pc::dosError::pathNotFound, nullptr},
      {"Q:\\", pc::dosError::invalidDrive, nullptr},
      {"A:\\X", pc::dosError::driveNotReady, nullptr},
  };
  expectResolutions(cases);
}

// Links in a drive are followed wherever they lead, but ".." always undoes the last
// DOS name: it never reaches the host parent of a linked directory, nor above the root.
TEST_F(ResolveTest, FollowsLinksAndClimbsByNames) {
  tree.file("outside/deep/SECRET", "s");
  std::filesystem::create_directory_symlink(tree.path("outside/deep"), tree.path("c/KV/OUT"));
  std::filesystem::create_symlink("Main.cfg", tree.path("c/KV/ALIAS.CFG"));
  // OUT is a link to outside/deep, yet "OUT\.." is c/KV and not outside. From C:\KV the path
  // "OUT\..\..\.." goes down one name and up three, one more than there are names to undo.
  const Case cases[] = {
      {"OUT\\secret", 0, "c/KV/OUT/SECRET"},
      {"alias.cfg", 0, "c/KV/ALIAS.CFG"},
      {"OUT\\..", 0, "c/KV"},
      {"OUT\\..\\..", 0, "c"},
      {"OUT\\..\\..\\..", pc::dosError::pathNotFound, nullptr},
      {"\\KV\\OUT\\..\\..\\..\\outside", pc::dosError::pathNotFound, nullptr},
  };
  expectResolutions(cases);
}

TEST_F(ResolveTest, KeepsEachDrivesOwnDirectory) {
  tree.file("d/SUB/X", "x");
  state.directories['D'] = {"SUB"};
  // "D:x" has no backslash after the colon, so it starts from D's own directory SUB although C is
  // current. The names come back in the spelling found on disk, "X" for "x".
  const ResolvedPath resolved = resolveDosPath(drives, state, "D:x");
  EXPECT_EQ(resolved.error, 0);
  EXPECT_EQ(resolved.drive, 'D');
  EXPECT_EQ(resolved.names, (std::vector<pc::Bytes>{"SUB", "X"}));
}

// Only paths that start from the current directory depend on it: "X" fails when GONE is missing,
// but "\KV" starts at the root and still resolves.
TEST_F(ResolveTest, ReportsAVanishedCurrentDirectory) {
  state.directories['C'] = {"GONE"};
  EXPECT_EQ(resolveDosPath(drives, state, "X").error, pc::dosError::pathNotFound);
  EXPECT_EQ(resolveDosPath(drives, state, "\\KV").error, 0);
}

}  // namespace
}  // namespace dosfs
