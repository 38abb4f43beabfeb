// The kept drive map: the lines of a drive file, where the files are looked for,
// and how files and options override one another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvdos/DriveFile.h"
#include "kvdos/LaunchError.h"
#include "tests/support/TempTree.h"

namespace {

using kvdos::DriveRequest;

// Flattens a drive list into one string, so that a single comparison covers letters, folders,
// mount flags and their order: letter C with /srv/bbs becomes "C=/srv/bbs;". The option and
// fromFile fields do not show in it and need checks of their own.
std::string lettersAndFolders(const std::vector<DriveRequest>& drives) {
  std::string text;
  for (const DriveRequest& d : drives) {
    text += std::string(1, d.letter) + "=" + d.directory + (d.mountPoint ? " (mount)" : "") + ";";
  }
  return text;
}

TEST(DriveFile, ReadsLettersAndTheFloppySkippingCommentsAndBlankLines) {
  const auto drives = kvdos::parseDriveFile(
      "# the board\n"
      "\n"
      "  c=/srv/bbs  \r\n"
      "\tFLOPPY=/media/floppy\n"
      "d=/srv/with # in it\n"
      "#floppy=/not/read",
      "/etc/kvdos/drives");
  // Letters come back in upper case, floppy becomes drive A with mountPoint set, and the drives
  // keep the order of their lines. The # inside the folder of D belongs to the path, since it does
  // not begin the line.
  EXPECT_EQ(lettersAndFolders(drives), "C=/srv/bbs;A=/media/floppy (mount);D=/srv/with # in it;");
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].option, "/etc/kvdos/drives:3: c=/srv/bbs");
  EXPECT_EQ(drives[1].option, "/etc/kvdos/drives:4: FLOPPY=/media/floppy");
  for (const DriveRequest& d : drives) EXPECT_TRUE(d.fromFile);
  EXPECT_TRUE(kvdos::parseDriveFile("", "f").empty());
  EXPECT_TRUE(kvdos::parseDriveFile("\n# only a comment\n\n", "f").empty());
}

TEST(DriveFile, EachBadLineIsRefusedWithTheFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"C=/x\nnonsense\n", "f:2: nonsense: expected LETTER=DIR or floppy=DIR"},
      {"CC=/x\n", "f:1: CC=/x: expected LETTER=DIR or floppy=DIR"},
      {"C=\n", "f:1: C=: expected LETTER=DIR or floppy=DIR"},
      {"floppy=\n", "f:1: floppy=: expected floppy=DIR"},
      {"Z=/x\n", "f:1: Z=/x: the drive letter must be A to Y (Z: holds the stand-ins)"},
      {"1=/x\n", "f:1: 1=/x: the drive letter must be A to Y (Z: holds the stand-ins)"},
      {"c=srv/bbs\n", "f:1: c=srv/bbs: the folder must be an absolute path"},
      {"floppy=~/disk\n", "f:1: floppy=~/disk: the folder must be an absolute path"},
      {"c=/a\n\nC=/b\n", "f:3: drive C: is given twice (line 1 gave it; floppy=DIR is A=DIR)"},
      {"floppy=/m\nA=/b\n", "f:2: drive A: is given twice (line 1 gave it; floppy=DIR is A=DIR)"},
  };
  // Kept out of the table because a const char* would end at the NUL and leave the valid line
  // C=/srv. The explicit length of 18 carries it all: 6 characters, the NUL, 10 more and the
  // newline.
  try {
    kvdos::parseDriveFile(std::string_view("C=/srv\0/elsewhere\n", 18), "f");
    ADD_FAILURE() << "a line with a NUL byte was taken";
  } catch (const kvdos::LaunchError& error) {
    EXPECT_EQ(std::string(error.what()), "f:1: the line holds a NUL byte");
  }
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.text);
    try {
      kvdos::parseDriveFile(bad.text, "f");
      ADD_FAILURE() << "taken";
    } catch (const kvdos::LaunchError& error) {
      EXPECT_EQ(std::string(error.what()), bad.error);
      EXPECT_EQ(error.status(), kvdos::refused);
    }
  }
}

TEST(DriveFile, AMissingFileGivesNothingAndAnUnreadableOneIsRefused) {
  kvtest::TempTree tree;
  EXPECT_TRUE(kvdos::readDriveFile(tree.path("none")).empty());
  tree.file("plain", "x");
  EXPECT_TRUE(kvdos::readDriveFile(tree.path("plain/drives")).empty());  // below a file
  tree.file("drives", "b=/mnt/b\n");
  EXPECT_EQ(lettersAndFolders(kvdos::readDriveFile(tree.path("drives"))), "B=/mnt/b;");

  tree.directory("folder");
  try {
    kvdos::readDriveFile(tree.path("folder"));
    ADD_FAILURE() << "a folder was read as a drive file";
  } catch (const kvdos::LaunchError& error) {
    EXPECT_EQ(std::string(error.what()), tree.path("folder") + ": cannot be read: Is a directory");
  }
  // These 102400 bytes would parse as one comment line, so the refusal comes from the size and not
  // from the syntax.
  tree.file("huge", std::string(100 * 1024, '#'));
  EXPECT_THROW(kvdos::readDriveFile(tree.path("huge")), kvdos::LaunchError);
}

TEST(DriveFile, TheSystemFileComesFirstThenTheUsersConfigFolder) {
  const struct {
    // An absent variable (nullopt) and an empty one both fall back to the default.
    // KVDOS_SYSCONFDIR gets only /drives added, XDG_CONFIG_HOME gets /kvdos/drives.
    std::optional<std::string> system, config, home;
    std::vector<std::string> paths;
  } cases[] = {
      {std::nullopt, "/x/cfg", "/home/u", {"/etc/kvdos/drives", "/x/cfg/kvdos/drives"}},
      {"/t/etc", std::nullopt, "/home/u", {"/t/etc/drives", "/home/u/.config/kvdos/drives"}},
      {"", "", "/home/u", {"/etc/kvdos/drives", "/home/u/.config/kvdos/drives"}},
      // A relative XDG_CONFIG_HOME is not a folder to trust; nor is a relative HOME.
      {std::nullopt, "rel/cfg", "/home/u", {"/etc/kvdos/drives", "/home/u/.config/kvdos/drives"}},
      {std::nullopt, std::nullopt, std::nullopt, {"/etc/kvdos/drives"}},
      {std::nullopt, std::nullopt, "home", {"/etc/kvdos/drives"}},
  };
  for (const auto& c : cases) {
    const kvtest::ScopedVariable system("KVDOS_SYSCONFDIR", c.system);
    const kvtest::ScopedVariable config("XDG_CONFIG_HOME", c.config);
    const kvtest::ScopedVariable home("HOME", c.home);
    EXPECT_EQ(kvdos::driveFilePaths(), c.paths);
  }
}

TEST(DriveFile, ALaterSourceReplacesAnEarlierOnesLetterOnly) {
  // The lists are merged from weakest to strongest, and the winner replaces the whole record: A
  // from the options also drops the mount flag the system list gave it.
  const std::vector<DriveRequest> system = {{'A', "/sys/a", "s:1", true}, {'C', "/sys/c", "s:2"}};
  const std::vector<DriveRequest> user = {{'C', "/usr/c", "u:1"}, {'D', "/usr/d", "u:2"}};
  const std::vector<DriveRequest> options = {{'A', "/opt/a", "--drive A=/opt/a"}};
  EXPECT_EQ(lettersAndFolders(kvdos::mergeDrives({system, user, options})),
            "A=/opt/a;C=/usr/c;D=/usr/d;");
  EXPECT_EQ(lettersAndFolders(kvdos::mergeDrives({system, {}, {}})), "A=/sys/a (mount);C=/sys/c;");
}

}  // namespace
