#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "dosfs/Drives.h"
#include "tests/support/ShellFixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProcessOptions;
using kvtest::readFile;

class CommandTest : public kvtest::ShellFixture {
 protected:
  // The tree each test starts from. The 5000 bytes of MAIN.ZIP enter the free-space sums of the
  // floppy tests, and a/X is there to show that deleting or moving files leaves directories in
  // place.
  CommandTest() {
    tree.file("c/KV/MAIN.ZIP", std::string(5000, 'm'));
    tree.file("c/KV/USERS.DAT", "users");
    tree.directory("c/KV/DATA");
    tree.directory("a/X");
  }
  bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  struct Step {
    const char* line;
    int status;
    const char* out;
  };
  // Runs each line in turn: its status and output as given, a message only on failure.
  void runSteps(const std::vector<Step>& steps) {
    // Steps depend on each other through the stored drive state, so their order matters; the trace
    // names the line that failed.
    for (const Step& step : steps) {
      SCOPED_TRACE(step.line);
      const auto run = command(step.line);
      EXPECT_EQ(run.status, step.status) << run.err;
      EXPECT_EQ(run.out, step.out);
      // Ties the two together: a refused line must say something on the error output, and a
      // successful one must leave it empty.
      EXPECT_EQ(run.err.empty(), step.status == 0) << run.err;
    }
  }
};

TEST_F(CommandTest, DirectoryAndDriveChangesOutliveEachProcess) {
  // A path with a drive changes only that drive's directory: after CD A:\x a bare CD still prints
  // C:\, while CD A: prints A:\X. The names come back in the case they have on disk, so x is shown
  // as X and data as DATA.
  runSteps({
      {"CD", 0, "C:\\\n"},
      {"CD\\KV", 0, ""},
      {"CD", 0, "C:\\KV\n"},
      {"cd data", 0, ""},
      {"CD", 0, "C:\\KV\\DATA\n"},
      {"CD ..", 0, ""},
      {"CD", 0, "C:\\KV\n"},
      {"CD..", 0, ""},
      {"CD", 0, "C:\\\n"},
      {"CD A:\\x", 0, ""},
      {"CD", 0, "C:\\\n"},
      {"CD A:", 0, "A:\\X\n"},
      {"CD B:", 0, "B:\\X\n"},  // the one floppy drive under its other letter
      {"a:", 0, ""},
      {"CD", 0, "A:\\X\n"},
      {"CD \\", 0, ""},
      {"CD", 0, "A:\\\n"},
      {"C:", 0, ""},
      {"CD /kv/DATA", 0, ""},
      {"CD", 0, "C:\\KV\\DATA\n"},
  });
  // The changes were made by other processes, so the session has to read the stored state again
  // before it can be compared.
  session->reload();
  EXPECT_EQ(session->state().current, 'C');
  EXPECT_EQ(session->dosDirectory('C'), "C:\\KV\\DATA");
  EXPECT_EQ(session->dosDirectory('A'), "A:\\");
}

TEST_F(CommandTest, RefusalsSayWhyAndChangeNothing) {
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {"CD ..", "No such directory: ..\n"},
      {"CD \\..", "No such directory: \\..\n"},
      {"CD NOPE", "No such directory: NOPE\n"},
      {"CD USERS.DAT", "No such directory: USERS.DAT\n"},
      {"Q:", "No drive Q:\n"},
      {"CD Q:\\", "No drive Q:\n"},
      {"\\BIN\\FROB X", "Not a command or program: \\BIN\\FROB\n"},
      {"\\KV X", "Not a command or program: \\KV\n"},  // a directory, no program
      {"DEL", "DEL needs the name of the files to delete\n"},
      {"MOVE MAIN.ZIP", "MOVE needs a source and a target, as in MOVE MAIN.ZIP A:\n"},
  };
  // Starts at the root, where CD .. has nothing to climb to and where neither NOPE nor USERS.DAT
  // exists.
  session->setDirectory('C', {});
  // Compared as a whole after each line, so a refusal that moved the current drive or any drive's
  // directory would show.
  const dosfs::DriveState before = session->state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto run = command(c.line);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    session->reload();
    EXPECT_EQ(session->state(), before);
  }
}

TEST_F(CommandTest, DeleteEverythingAsksFirst) {
  // Input that is neither yes nor no asks again: "what", an empty line and N make three prompts. A
  // clear no ends with status 0, but input that ends without an answer gives status 1 and deletes
  // nothing. Blanks and a CR around the letter do not count.
  const struct {
    const char* input;
    int status;
    int prompts;
    bool deleted;
  } cases[] = {
      {"Y\n", 0, 1, true},          {"y\n", 0, 1, true}, {"n\n", 0, 1, false},
      {"what\n\nN\n", 0, 3, false}, {"", 1, 1, false},   {" y \r\n", 0, 1, true},
  };
  // The switch is stored, so each DEL below runs on A: although it is a new process.
  ASSERT_EQ(command("A:").status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Made again for each case, because a confirmed deletion in an earlier one has removed them.
    tree.file("a/OLD1.ZIP", "1");
    tree.file("a/old2.zip", "2");
    tree.file("a/X/KEEP.DAT", "k");
    const auto run = command("DEL *.*", c.input);
    EXPECT_EQ(run.status, c.status);
    const std::string prompt = "Delete every file in A:\\ (Y/N)? ";
    std::size_t prompts = 0;
    for (auto at = run.out.find(prompt); at != std::string::npos;
         at = run.out.find(prompt, at + prompt.size())) {
      // Each search goes on behind the last match, so this counts how often the question was
      // asked.
      ++prompts;
    }
    EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts)) << run.out;
    if (c.deleted) {
      EXPECT_EQ(listing("a"), std::vector<std::string>{"X"});
    } else {
      // The listing comes in byte order, with upper case before lower case, hence X between the
      // two archives.
      EXPECT_EQ(listing("a"), (std::vector<std::string>{"OLD1.ZIP", "X", "old2.zip"}));
    }
    // DEL *.* takes the files of the directory itself and does not go down into X.
    EXPECT_TRUE(fs::exists(tree.path("a/X/KEEP.DAT")));
  }
}

TEST_F(CommandTest, DeleteByPatternOrNameTakesOnlyMatchingFiles) {
  session->setDirectory('C', {"KV"});
  tree.file("c/KV/data.zip", "d");
  // The link's name matches *.ZIP but its target's does not, so a DEL that followed links would
  // show as a missing USERS.DAT.
  fs::create_symlink(tree.path("c/KV/USERS.DAT"), tree.path("c/KV/LINK.ZIP"));
  // A one-character pattern that no name matches: MOVE is refused, DEL has nothing
  // to do, which is no failure.
  const auto none = command("MOVE ? A:");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "No file matches ?\n");
  const auto nothing = command("DEL ?");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "No file matches ?\n");
  EXPECT_EQ(nothing.err, "");
  // A host file may have a star in its name. A* has to be read as a pattern and take both A*B and
  // AXB, not just the file with the literal star.
  tree.file("c/KV/A*B", "literal star");
  tree.file("c/KV/AXB", "x");
  EXPECT_EQ(command("DEL A*").status, 0);     // a "*" in a name is no shelter from a wildcard
  EXPECT_EQ(command("DEL *.ZIP").status, 0);  // no question; the link goes, not its file
  // data.zip went with *.ZIP as well: patterns match in either case.
  EXPECT_EQ(listing("c/KV"), (std::vector<std::string>{"DATA", "USERS.DAT"}));
  EXPECT_EQ(command("DEL *.ZIP").status, 0);  // nothing left to delete
  EXPECT_EQ(command("DEL users.dat").status, 0);
  // Only the subdirectory is left, which the DEL of the whole directory below must not count as a
  // file.
  EXPECT_EQ(listing("c/KV"), (std::vector<std::string>{"DATA"}));
  // A directory stands for all its files: asked first, then found to hold none.
  const auto directory = command("DEL \\KV", "y\n");
  EXPECT_EQ(directory.status, 0);
  EXPECT_EQ(directory.out, "Delete every file in C:\\KV (Y/N)? No file matches \\KV\n");
}

TEST_F(CommandTest, MoveWritesTheWholeFileThenRemovesTheSource) {
  session->setDirectory('C', {"KV"});
  // An existing target that differs only in case is replaced, not joined by a second file, and
  // keeps its own spelling. The message therefore says A:\main.zip.
  tree.file("a/main.zip", "older copy");
  const auto run = command("MOVE MAIN.ZIP A:");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Moved C:\\KV\\MAIN.ZIP to A:\\main.zip\n");
  EXPECT_EQ(listing("a"), (std::vector<std::string>{"X", "main.zip"}));
  EXPECT_EQ(readFile(tree.path("a/main.zip")), std::string(5000, 'm'));
  EXPECT_FALSE(fs::exists(tree.path("c/KV/MAIN.ZIP")));

  EXPECT_EQ(command("MOVE USERS.DAT DATA").status, 0);  // same drive: a rename
  // Finds USERS.DAT by its lower-case name and gives it a new name on the other drive.
  EXPECT_EQ(command("MOVE DATA\\users.dat A:\\X\\NEW.DAT").status, 0);
  EXPECT_EQ(readFile(tree.path("a/X/NEW.DAT")), "users");
  EXPECT_EQ(listing("c/KV/DATA"), std::vector<std::string>{});
}

TEST_F(CommandTest, MoveRefusalsLeaveTheSource) {
  session->setDirectory('C', {"KV"});
  // A target that is not there is taken as a new file name only if its directory exists and there
  // is one source: NODIR is missing, and *.* would put two files into ONE.ZIP. Moving to "." would
  // put MAIN.ZIP onto itself.
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {"MOVE NOPE.ZIP A:", "No file matches NOPE.ZIP\n"},
      {"MOVE MAIN.ZIP Q:", "No drive Q:\n"},
      {"MOVE MAIN.ZIP A:\\NODIR\\X.ZIP", "No such directory: A:\\NODIR\\X.ZIP\n"},
      {"MOVE *.* A:\\ONE.ZIP", "No such directory: A:\\ONE.ZIP\n"},
      {"MOVE MAIN.ZIP .", "MAIN.ZIP is already C:\\KV\\MAIN.ZIP\n"},
      {"MOVE MAIN.ZIP A:.kvmove-mine",
       "Cannot name a file .kvmove-mine: such names are kept for moves under way\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto run = command(c.line);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // Read after every refusal, so that a source removed or cut short is noticed at the line that
    // did it.
    EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), std::string(5000, 'm'));
  }
}

TEST_F(CommandTest, MoveOntoAFullFloppyKeepsTheSource) {
  session->setDirectory('C', {"KV"});
  // Leaves 4999 bytes free, one fewer than MAIN.ZIP needs.
  tree.file("a/FILLER.BIN", std::string(dosfs::floppyCapacity - 4999, 'f'));
  const auto run = command("MOVE MAIN.ZIP A:");
  EXPECT_EQ(run.status, 1);
  // The second line of the message comes for MAIN.ZIP; the refused moves of USERS.DAT and
  // SECRET.DAT further down print only the first.
  EXPECT_EQ(run.err,
            "Disk full on A: - MAIN.ZIP stays in C:\\KV\n"
            "  The next backup adds to C:\\KV\\MAIN.ZIP: delete it first for a true snapshot\n");
  EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), std::string(5000, 'm'));
  // No part of the copy may stay on the floppy.
  EXPECT_EQ(listing("a"), (std::vector<std::string>{"FILLER.BIN", "X"}));

  // Now exactly 5000 bytes are free, the smallest space that has to be enough.
  fs::resize_file(tree.path("a/FILLER.BIN"), dosfs::floppyCapacity - 5000);  // just fits
  EXPECT_EQ(command("MOVE MAIN.ZIP A:").status, 0);
  EXPECT_EQ(readFile(tree.path("a/MAIN.ZIP")), std::string(5000, 'm'));
}

// A write-protected floppy: a directory without write permission, with the stand-in
// run as an unprivileged user when the tests run as root (root ignores the bits).
TEST_F(CommandTest, MoveOntoAReadOnlyFloppyKeepsTheSource) {
  // Readable for everyone, so that the move can fail only at the floppy when it runs as another
  // user.
  tree.file("c/KV/MAIN.ZIP", std::string(5000, 'm'), fs::perms(0644));
  fs::permissions(tree.path("a"), fs::perms(0555));
  const auto run = runUnprivileged("command", "/C MOVE MAIN.ZIP A:", "c/KV");
  // Write permission has to come back before any assertion can end the test; without it an
  // ordinary user could not remove X from the directory again.
  fs::permissions(tree.path("a"), fs::perms(0755));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Cannot write to A:\\ (Permission denied) - MAIN.ZIP stays in C:\\KV\n"
            "  The next backup adds to C:\\KV\\MAIN.ZIP: delete it first for a true snapshot\n");
  EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), std::string(5000, 'm'));
  EXPECT_EQ(listing("a"), std::vector<std::string>{"X"});
}

// What the user may not enter or read is refused with Access denied and status 1,
// never taken for an empty directory or a directory entered. Permission bits hold
// only for an unprivileged user: the stand-ins run as one when the tests run as root.
TEST_F(CommandTest, WhatMayNotBeEnteredOrReadIsRefusedWithAccessDenied) {
  // Opened to everyone, so that the unprivileged user is stopped only by the entries restricted
  // below.
  for (const char* directory : {"c", "c/KV", "a"}) {
    fs::permissions(tree.path(directory), fs::perms(0777));
  }
  tree.file("c/KV/LOCKED/A.LOG", "log", fs::perms(0644));
  tree.file("c/KV/NOREAD/KEEP.ZIP", "not an archive yet", fs::perms(0644));
  tree.file("c/KV/READONLY/OLD.DAT", "old", fs::perms(0644));
  tree.file("c/KV/SECRET.DAT", "secret", fs::perms(0));
  // The permissions are taken away only after the files have been made: with mode 0 an ordinary
  // user could not create A.LOG inside.
  fs::permissions(tree.path("c/KV/LOCKED"), fs::perms(0));
  fs::permissions(tree.path("c/KV/NOREAD"), fs::perms(0333));  // enter and write, not list
  fs::permissions(tree.path("c/KV/READONLY"), fs::perms(0555));
  if (::geteuid() != 0 && ::access(tree.path("c/KV/LOCKED").c_str(), X_OK) == 0) {
    GTEST_SKIP() << "this user enters directories without search permission";
  }
  const struct {
    const char* program;
    const char* arguments;
    const char* where;
    const char* err;
  } cases[] = {
      {"command", "/C CD LOCKED", "c/KV", "Access denied: LOCKED\n"},
      {"command", "/C CD \\KV\\LOCKED", "c/KV", "Access denied: \\KV\\LOCKED\n"},
      {"command", "/C DEL LOCKED\\*.*", "c/KV", "Access denied: LOCKED\\*.*\n"},
      {"command", "/C DEL LOCKED\\A.LOG", "c/KV", "Access denied: LOCKED\\A.LOG\n"},
      {"command", "/C DEL *.*", "c/KV/NOREAD", "Access denied: *.*\n"},
      {"command", "/C DEL OLD.DAT", "c/KV/READONLY", "Cannot delete OLD.DAT: Access denied\n"},
      {"command", "/C MOVE LOCKED\\*.* A:", "c/KV", "Access denied: LOCKED\\*.*\n"},
      {"command", "/C MOVE *.* A:", "c/KV/NOREAD", "Access denied: *.*\n"},
      {"command", "/C MOVE USERS.DAT LOCKED", "c/KV",
       "Cannot write to C:\\KV\\LOCKED (Permission denied) - USERS.DAT stays in C:\\KV\n"},
      {"command", "/C MOVE SECRET.DAT A:", "c/KV",
       "Cannot read SECRET.DAT (Permission denied) - it stays in C:\\KV\n"},
      {"pkzip", "NOREAD.ZIP", "c/KV/NOREAD", "Cannot make NOREAD.ZIP: Access denied\n"},
      {"pkzip", "KEEP.ZIP", "c/KV/NOREAD",
       "Access denied: cannot read C:\\KV\\NOREAD - C:\\KV\\NOREAD\\KEEP.ZIP not written\n"},
      {"pkzip", "LOCKED\\A.ZIP", "c/KV", "Cannot make LOCKED\\A.ZIP: Access denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
    const auto run = runUnprivileged(c.program, c.arguments, c.where);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // The refusal has to come before the question: nobody is asked to confirm the deletion of
    // files that cannot be listed.
    EXPECT_EQ(run.out.find("Delete every file"), std::string::npos) << run.out;
  }
  // Needed for the test's own checks, which could not read A.LOG or list NOREAD when run by an
  // ordinary user.
  fs::permissions(tree.path("c/KV/LOCKED"), fs::perms(0755));
  fs::permissions(tree.path("c/KV/NOREAD"), fs::perms(0755));
  fs::permissions(tree.path("c/KV/READONLY"), fs::perms(0755));
  // Nothing was deleted, moved or written.
  EXPECT_EQ(readFile(tree.path("c/KV/LOCKED/A.LOG")), "log");
  EXPECT_EQ(readFile(tree.path("c/KV/NOREAD/KEEP.ZIP")), "not an archive yet");
  EXPECT_EQ(readFile(tree.path("c/KV/READONLY/OLD.DAT")), "old");
  EXPECT_EQ(readFile(tree.path("c/KV/USERS.DAT")), "users");
  EXPECT_EQ(listing("c/KV/NOREAD"), std::vector<std::string>{"KEEP.ZIP"});
  EXPECT_EQ(listing("a"), std::vector<std::string>{"X"});
}

// A move killed mid-copy leaves its temporary behind (an 8.3 name, or the hidden
// name of earlier versions). It is no file to the commands, holds none of the
// floppy's capacity and goes with the next MOVE into its directory or a DEL there;
// one that a live move holds (locks) is left alone.
TEST_F(CommandTest, TemporariesOfMovesThatDiedAreSweptAndNeverSeen) {
  session->setDirectory('C', {"KV"});
  // If its size counted, only 4000 bytes would be free and the move of the 5000-byte MAIN.ZIP
  // below would fail.
  const std::string dead =
      tree.file("a/~KVDEAD1.$$$", std::string(dosfs::floppyCapacity - 4000, 't'));
  const std::string alive = tree.file("a/X/.kvmove-live01", "being written");
  const int lock = ::open(alive.c_str(), O_RDONLY);
  // The exclusive lock makes this test process the live move. A failed open is caught here too,
  // because flock refuses the descriptor -1.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // The dead temporary is the only file in A:\, so the pattern has to match nothing. The target is
  // C:, so this move does not sweep A: either.
  EXPECT_EQ(command("MOVE A:*.* C:").err, "No file matches A:*.*\n");
  session->setCurrentDrive('A');
  tree.file("a/OLD.DAT", "old");
  // The archiver has to pass over the temporary as well when it packs the current directory.
  const auto packed = pkzip("OLD.ZIP");
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_FALSE(contains(packed.out, "~KVDEAD1")) << packed.out;
  session->setCurrentDrive('C');
  // Both go, so that the listing after the move shows only MAIN.ZIP and X.
  fs::remove(tree.path("a/OLD.DAT"));
  fs::remove(tree.path("a/OLD.ZIP"));
  // Naming the temporary in full does not reach it either, and it is still there after all the
  // commands so far.
  EXPECT_EQ(command("MOVE A:~KVDEAD1.$$$ C:").err, "No file matches A:~KVDEAD1.$$$\n");
  EXPECT_TRUE(fs::exists(dead));

  const auto moved = command("MOVE MAIN.ZIP A:");
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(listing("a"), (std::vector<std::string>{"MAIN.ZIP", "X"}));
  EXPECT_EQ(readFile(tree.path("a/MAIN.ZIP")), std::string(5000, 'm'));

  // The question is asked before the files are looked up, so it appears although the live
  // temporary does not count as a match.
  EXPECT_EQ(command("DEL A:\\X\\*.*", "y\n").out,
            "Delete every file in A:\\X (Y/N)? No file matches A:\\X\\*.*\n");
  EXPECT_EQ(command("DEL A:\\X\\.kvmove-live01").out, "No file matches A:\\X\\.kvmove-live01\n");
  EXPECT_TRUE(fs::exists(alive));
  ::close(lock);
  // Closing the descriptor released the lock, so the same DEL now treats the file as left behind
  // and removes it.
  EXPECT_EQ(command("DEL A:\\X\\*.*", "y\n").status, 0);
  EXPECT_EQ(listing("a/X"), std::vector<std::string>{});
}

// Links inside a drive are followed, to directories and to files alike; ".." climbs
// back by DOS names, never to a linked directory's host parent.
TEST_F(CommandTest, LinksAreFollowedAndDotDotStaysInTheDrive) {
  // Lies beside the drive directories, so it can be reached only through the links.
  tree.file("outside/FILE.DAT", "outside data");
  fs::create_directory_symlink(tree.path("outside"), tree.path("c/KV/LINKDIR"));
  // A relative link is resolved from its own directory: two steps up from c/KV is the root of the
  // tree.
  fs::create_symlink("../../outside/FILE.DAT", tree.path("c/KV/LINK.DAT"));
  fs::create_symlink("MAIN.ZIP", tree.path("c/KV/SAME.ZIP"));
  session->setDirectory('C', {"KV"});
  // From C:\KV\LINKDIR two steps up lead to C:\KV and C:\, not to the host parent of outside.
  // Starting at C:\, KV\LINKDIR with three steps up would climb past the root and is refused.
  runSteps({
      {"CD LINKDIR", 0, ""},
      {"CD", 0, "C:\\KV\\LINKDIR\n"},
      {"CD ..\\..", 0, ""},
      {"CD", 0, "C:\\\n"},
      {"CD KV\\LINKDIR\\..\\..\\..", 1, ""},
      {"CD", 0, "C:\\\n"},
      {"MOVE KV\\LINK.DAT A:", 0, "Moved C:\\KV\\LINK.DAT to A:\\LINK.DAT\n"},
      {"MOVE KV\\SAME.ZIP KV\\DATA", 0, "Moved C:\\KV\\SAME.ZIP to C:\\KV\\DATA\\SAME.ZIP\n"},
  });
  // The links went; their data was copied, and what they named stays.
  EXPECT_EQ(readFile(tree.path("a/LINK.DAT")), "outside data");
  // The target has to be a file of its own; a moved link would still depend on the drive it came
  // from.
  EXPECT_FALSE(fs::is_symlink(tree.path("a/LINK.DAT")));
  EXPECT_EQ(readFile(tree.path("outside/FILE.DAT")), "outside data");
  // symlink_status looks at the link itself, so this checks that the link is gone and not whether
  // its target exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree.path("c/KV/LINK.DAT"))));
  // A plain rename would carry the relative link into DATA, where MAIN.ZIP does not exist. The
  // data has to be copied although both ends are on C:.
  EXPECT_FALSE(fs::is_symlink(tree.path("c/KV/DATA/SAME.ZIP")));
  EXPECT_EQ(readFile(tree.path("c/KV/DATA/SAME.ZIP")), std::string(5000, 'm'));
  EXPECT_EQ(readFile(tree.path("c/KV/MAIN.ZIP")), std::string(5000, 'm'));
}

TEST_F(CommandTest, RunsProgramsAlongThePath) {
  session->setDirectory('C', {"KV"});
  // Prints the argument count, two arguments, the host directory it runs in and the word session
  // if KVDOS_STATE is set, so one line of output shows all that a program is handed.
  tree.file("c/BIN/Report", "#!/bin/sh\necho \"$# $1 $2 $(pwd) ${KVDOS_STATE:+session}\"\n",
            fs::perms(0755));
  tree.file("c/BIN/fail3", "#!/bin/sh\nexit 3\n", fs::perms(0755));
  ProcessOptions options;
  // A missing directory and an empty entry have to be passed over, and an entry in lower case with
  // a forward slash still has to lead to C:\BIN.
  options.environment = {{"PATH", "C:\\NOPE;;c:/bin"}};
  const auto run = command("REPORT one  two", "", options);
  EXPECT_EQ(run.status, 0);
  // The two blanks between one and two make no empty argument, and REPORT finds the file named
  // Report.
  EXPECT_EQ(run.out, "2 one two " + tree.path("c/KV") + " session\n");
  // The program's own exit status comes through unchanged.
  EXPECT_EQ(command("FAIL3", "", options).status, 3);
  // With a path in the name the program is found without C:\BIN being put on the PATH.
  EXPECT_EQ(command("\\BIN\\FAIL3", "", {}).status, 3);
  // Not found: the message names where the interpreter looked.
  EXPECT_EQ(command("NOPE", "", options).err,
            "Not a command or program: NOPE (looked in C:\\KV and along PATH=C:\\NOPE;;c:/bin)\n");
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  EXPECT_EQ(command("FAIL3", "", options).err,
            "Not a command or program: FAIL3 (looked in C:\\KV and along PATH=/usr/bin:/bin)\n");
  // nullopt takes the variable out of the environment, and the message then says that PATH is not
  // set instead of quoting it.
  options.environment = {{"PATH", std::nullopt}};
  EXPECT_EQ(command("FAIL3", "", options).err,
            "Not a command or program: FAIL3 (looked in C:\\KV; PATH is not set)\n");
  // A directory of that name is no program.
  options.environment = {{"PATH", "C:\\"}};
  EXPECT_EQ(command("KV", "", options).err,
            "Not a command or program: KV (looked in C:\\KV and along PATH=C:\\)\n");
}

// Output and messages in the order they happened, also where one file takes both.
TEST_F(CommandTest, MovedAndDiskFullLinesKeepTheirOrderOnOneOutput) {
  session->setDirectory('C', {"KV"});
  tree.file("c/KV/A1.ZIP", "small");
  // One byte more than an empty floppy holds, so this file fails whatever else is on A:.
  tree.file("c/KV/B2.ZIP", std::string(dosfs::floppyCapacity + 1, 'b'));
  tree.file("c/KV/C3.ZIP", "small too");
  ProcessOptions options;
  options.errorIntoOutput = true;
  // The escape \? stands for a plain question mark, so the pattern is two of them: it takes A1, B2
  // and C3 but not MAIN.ZIP. The failure of B2 does not stop C3, and one failure is enough for
  // status 1.
  const auto run = command("MOVE ?\?.ZIP A:", "", options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "Moved C:\\KV\\A1.ZIP to A:\\A1.ZIP\n"
            "Disk full on A: - B2.ZIP stays in C:\\KV\n"
            "  The next backup adds to C:\\KV\\B2.ZIP: delete it first for a true snapshot\n"
            "Moved C:\\KV\\C3.ZIP to A:\\C3.ZIP\n");
}

// A line may end in blanks, a tab or a CR, as a batch file's lines do.
TEST_F(CommandTest, TrailingBlanksTabsAndCrAreNoPartOfTheLine) {
  runSteps({
      {"A: ", 0, ""},
      {"CD", 0, "A:\\\n"},
      {"C:\t\r", 0, ""},
      {"CD \\KV\t\r", 0, ""},
      {"CD\r\n", 0, "C:\\KV\n"},
  });
}

TEST_F(CommandTest, CdOntoAFileIsRefused) {
  session->setDirectory('C', {"KV"});
  const auto run = command("CD USERS.DAT");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "No such directory: USERS.DAT\n");
  session->reload();
  EXPECT_EQ(session->dosDirectory('C'), "C:\\KV");
}

// The PATH holds only C:\BIN\, so HERE can be found only through the current directory, and THERE
// only if the closing backslash does no harm.
TEST_F(CommandTest, ProgramsInTheCurrentDirectoryAndAlongAPathEndingInABackslash) {
  session->setDirectory('C', {"KV"});
  tree.file("c/KV/HERE", "#!/bin/sh\nexit 4\n", fs::perms(0755));
  tree.file("c/BIN/THERE", "#!/bin/sh\nexit 5\n", fs::perms(0755));
  // Its interpreter looks like a program, but the system cannot start it.
  const std::string badInterpreter =
      tree.file("c/BIN/BADSH", "#!/no/such/interpreter\n", fs::perms(0755));
  // BROKEN exists and may be executed, so the search finds it; only the start fails, since its
  // interpreter needs one that is missing. It gets a message of its own and status 1.
  tree.file("c/BIN/BROKEN", "#!" + badInterpreter + "\n", fs::perms(0755));
  ProcessOptions options;
  options.environment = {{"PATH", "C:\\BIN\\"}};
  EXPECT_EQ(command("HERE", "", options).status, 4);
  EXPECT_EQ(command("THERE", "", options).status, 5);
  const auto broken = command("BROKEN", "", options);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "Cannot start BROKEN\n");
}

TEST_F(CommandTest, WithoutALineShowsItsBanner) {
  // Started directly, because these checks need argument lists other than the usual /C with one
  // line.
  const auto banner = kvtest::runProcess(KV_BIN_DIR "/command", {});
  EXPECT_EQ(banner.status, 0);
  EXPECT_EQ(banner.out, "Command interpreter stand-in: runs one line given as /C LINE.\n");
  // A switch other than /C is a usage error even with a valid command behind it; /c in lower case
  // is accepted below.
  const auto wrong = kvtest::runProcess(KV_BIN_DIR "/command", {"/K", "CD"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "Usage: command /C LINE\n");
  // Words given separately make the same line.
  EXPECT_EQ(kvtest::runProcess(KV_BIN_DIR "/command", {"/c", "CD"}).out, "C:\\\n");
  session->setDirectory('C', {"KV"});
  // Four separate arguments: the last three have to be joined with blanks again before the line is
  // parsed.
  const auto moved = kvtest::runProcess(KV_BIN_DIR "/command", {"/C", "MOVE", "USERS.DAT", "A:"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(readFile(tree.path("a/USERS.DAT")), "users");
  EXPECT_FALSE(fs::exists(tree.path("c/KV/USERS.DAT")));
}

// A program refuses to start on a drive map whose directory is gone, before it
// touches anything.
TEST_F(CommandTest, AMappedDirectoryThatIsMissingRefusesEveryStandIn) {
  ProcessOptions options;
  options.directory = tree.root();
  // Only A is missing while C is there, and neither command below needs A:, yet both must refuse.
  options.environment = {{"KVDOS_DRIVES", "A=" + tree.path("gone") + ";C=" + tree.path("c")}};
  const std::string problem = "KVDOS_DRIVES: drive A: " + tree.path("gone") + " does not exist\n";
  // The same problem is reported under each program's own name.
  const auto interpreter = command("CD\\KV", "", options);
  EXPECT_EQ(interpreter.status, 1);
  EXPECT_EQ(interpreter.err, "command: " + problem);
  const auto archiver = kvtest::runProcess(KV_BIN_DIR "/pkzip", {"MAIN.ZIP"}, options);
  EXPECT_EQ(archiver.status, 1);
  EXPECT_EQ(archiver.err, "pkzip: " + problem);
  EXPECT_TRUE(fs::exists(tree.path("c/KV/MAIN.ZIP")));
}

}  // namespace
