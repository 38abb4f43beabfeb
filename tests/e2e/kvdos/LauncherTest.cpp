// The launcher as the sysop runs it: from the build tree, or from an installed tree
// when KV_INSTALLED_PREFIX names its prefix (scripts/test installs one for that).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../backup/WizardSession.h"
#include "cli/BuildVersion.h"
#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/TerminalKeys.h"
#include "tests/support/ProcessRun.h"

namespace {

namespace fs = std::filesystem;
using e2e::ExitStatus;
using e2e::PtySession;

// Answers the wizard's questions without clearing the disks, starts the run and
// confirms each of the three disks.
void backUpWithoutClearing(PtySession& s) {
  // A fatal assertion only leaves the function it stands in, so this wrapper is what stops the
  // helper when a question goes wrong; callers wrap the helper itself for the same reason.
  ASSERT_NO_FATAL_FAILURE(backup::e2e::answerTheQuestions(s, "N"));
  ASSERT_TRUE(s.waitForTextAt(23, 25, "Press SPACEBAR to begin"));
  s.send(" ");
  for (const char* disk : {"1", "2", "3"}) {
    // The disk number is part of the awaited text, so the prompt for disk 1 still on the screen
    // cannot pass for that of disk 2 and draw its "y" too early.
    ASSERT_TRUE(s.waitForScreenContains(std::string("Get DISK ") + disk + " Ready"));
    s.send("y");  // the wizard reads it at the disk prompt that follows the label
  }
}

// Where the programs under test lie. Apart from giving the paths, installed decides whether a
// missing launcher is a failure or a skip, and rules out the test that builds a tree of its own.
struct Tree {
  bool installed = false;
  fs::path bin;       // kvdos and the two programs
  fs::path standIns;  // command and pkzip
};

Tree treeUnderTest() {
  const char* prefix = std::getenv("KV_INSTALLED_PREFIX");
  // A variable set to nothing counts as unset and selects the build tree.
  if (prefix != nullptr && *prefix != '\0') {
    const fs::path bin = fs::path(prefix) / "bin";
    return {true, bin, (bin / KV_STANDINS_FROM_BIN).lexically_normal()};
  }
  const fs::path bin = fs::path(e2e::binaryPath("kvdos")).parent_path();
  return {false, bin, bin};
}

// Finds the tree under test and builds launches that the machine's own settings do not reach.
// GoogleTest makes a new fixture object for each test, so config starts anew and drive files
// written by one test are not those of another.
class LauncherE2E : public ::testing::Test {
 protected:
  // Runs before each test body, which is not entered after a fatal failure or a skip here. An
  // installed tree without kvdos is broken and fails; a build tree without it has merely not built
  // that target and skips.
  void SetUp() override {
    if (tree.installed) {
      ASSERT_TRUE(fs::exists(tree.bin / "kvdos")) << "no kvdos in the installed tree " << tree.bin;
    } else if (!fs::exists(tree.bin / "kvdos")) {
      GTEST_SKIP() << "kvdos is not built";
    }
  }
  // The launcher in a pseudo-terminal, with none of the drive settings it makes
  // itself (and a stale session and interpreter path it must replace), and drive
  // files read from the fixture's folders rather than the machine's.
  e2e::SessionOptions launch(std::vector<std::string> arguments, const fs::path& directory,
                             std::string locale = "C.UTF-8") const {
    // The launcher's path becomes argv[0], so a test can run another copy by replacing the first
    // element of the returned argv.
    arguments.insert(arguments.begin(), (tree.bin / "kvdos").string());
    // The two configuration variables point into the fixture's sandbox. Unless a test creates
    // those folders and writes a drives file, the launch gets its drives from its options and the
    // current directory alone.
    return {.argv = arguments,
            .environment = {"LC_ALL=" + locale, "COMSPEC=C:\\COMMAND.COM",
                            "KVDOS_STATE=/nonexistent/state", "PATH=/usr/bin:/bin",
                            "KVDOS_SYSCONFDIR=" + systemConfig().string(),
                            "XDG_CONFIG_HOME=" + userConfig().string()},
            .unsetEnvironment = {"KVDOS_DRIVES", "KVDOS_LOG"},
            .workingDirectory = directory};
  }
  kvtest::ProcessResult run(const std::vector<std::string>& arguments,
                            const fs::path& directory) const {
    // The child inherits the test's environment with these changes applied; nullopt removes a
    // variable. Its standard handles are temporary files, not a terminal, so this suits launches
    // that are refused or print and end.
    kvtest::ProcessOptions options;
    options.directory = directory.string();
    options.environment = {{"LC_ALL", "C.UTF-8"},
                           {"KVDOS_DRIVES", std::nullopt},
                           {"KVDOS_LOG", std::nullopt},
                           {"KVDOS_SYSCONFDIR", systemConfig().string()},
                           {"XDG_CONFIG_HOME", userConfig().string()}};
    return kvtest::runProcess((tree.bin / "kvdos").string(), arguments, options);
  }
  fs::path systemConfig() const { return config.path("etc"); }  // holds drives
  fs::path userConfig() const { return config.path("xdg"); }    // holds kvdos/drives
  fs::path userDrives() const { return config.path("xdg/kvdos/drives"); }

  Tree tree = treeUnderTest();
  e2e::Sandbox config;
};

TEST_F(LauncherE2E, RunsAWholeBackupOntoTheFloppyFolder) {
  backup::e2e::BackupSandbox sandbox;
  // The wizard is told not to clear the disks, so a file left here would survive the run and break
  // the exact listing checked below.
  fs::remove(sandbox.floppy() / "OLD.TXT");
  // No drive C: is given: the current directory, the sandbox's c folder, becomes C:. The program's
  // name is in small letters here and in capitals elsewhere, since either is accepted.
  PtySession s(
      launch({"--drive", "A=" + sandbox.floppy().string(), "kvback10"}, sandbox.box.path("c")));
  ASSERT_NO_FATAL_FAILURE(backUpWithoutClearing(s));
  // The whole run of packing and moving lies between the last confirmation and this text, hence
  // the longer limit.
  ASSERT_TRUE(s.waitForScreenContains("Kelvarin is now backed up on 3 different disks",
                                      std::chrono::seconds(60)));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  EXPECT_TRUE(s.terminalRestored());
  // The raw output holds what was written during the run, so a message that has since been
  // overwritten on the screen is still found.
  EXPECT_EQ(s.rawOutput().find("Not a command or program"), std::string::npos);

  const std::vector<std::string> onFloppy = sandbox.box.list("a");
  // The whole list is compared, so a missing archive and an unexpected extra file both fail.
  EXPECT_EQ(onFloppy, (std::vector<std::string>{"DATA.ZIP", "LOGS.ZIP", "MAIN.ZIP", "MENU.ZIP",
                                                "MISC.ZIP", "MSGS.ZIP"}));
  for (const std::string& archive : onFloppy) {
    // unzip -t reads each member and checks its CRC without extracting it. The shell's status is 0
    // only if the archive passes, so a truncated file with the right name is caught.
    const std::string test = "unzip -tq '" + (sandbox.floppy() / archive).string() + "' >/dev/null";
    EXPECT_EQ(std::system(test.c_str()), 0) << archive;
  }
}

TEST_F(LauncherE2E, StartsTheViewerAndHandsOnItsExitStatus) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "Call Kelvarin!\r\n");
  {
    // The inner block ends this session before the text file is rewritten for the next part.
    PtySession s(launch({"ADVIEW"}, box.root()));
    ASSERT_TRUE(s.waitForScreenContains("Press [ENTER]"));
    EXPECT_TRUE(s.screen().find(1, "Call Kelvarin!") == 1);
    s.send(e2e::key::enter);
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
    EXPECT_EQ(s.rawOutput().find("warning"), std::string::npos);
  }
  // In the C locale the screen goes out in ASCII, with no warning needed; with
  // --cp437 as the code page's own bytes.
  box.write("BBS_AD.TXT", "\xC4\xC4 Caf\x82 \xC4\xC4\r\n");
  // The same bytes are shown both ways. In the C locale 0xC4 goes out as "-" and 0x82 as "e",
  // giving "-- Cafe --"; with --cp437 the bytes arrive unchanged.
  for (const bool cp437 : {false, true}) {
    SCOPED_TRACE(cp437 ? "--cp437" : "C locale");
    std::vector<std::string> arguments = {"--", "adview"};
    // The option has to stand before "--", which ends the options: the arguments become --cp437 --
    // adview.
    if (cp437) arguments.insert(arguments.begin(), "--cp437");
    PtySession s(launch(arguments, box.root(), "C"));
    // This waits on the raw output because the bytes sent are the subject here, not the screen a
    // terminal makes of them.
    ASSERT_TRUE(s.waitForOutput(cp437 ? "\xC4\xC4 Caf\x82 \xC4\xC4" : "-- Cafe --"));
    ASSERT_TRUE(s.waitForOutput("Press [ENTER]"));
    s.send(e2e::key::enter);
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
    EXPECT_TRUE(s.terminalRestored());
    EXPECT_EQ(s.rawOutput().find("warning"), std::string::npos);
    if (!cp437) {
      const std::string raw = s.rawOutput();
      // The cast matters where char is signed: 0xC4 would be -60 there and pass as less than 0x80.
      EXPECT_TRUE(std::none_of(raw.begin(), raw.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    }
  }
  // With its text file gone the viewer ends with status 2, which must come through the launcher as
  // it is and not as one of the launcher's own statuses.
  fs::remove(box.path("BBS_AD.TXT"));
  PtySession s(launch({"--", "adview"}, box.root()));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(2)));
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_TRUE(s.screen().find(1, "Runtime error 002") == 1) << s.screen().dump();
}

// What the program holds open, by number, each terminal, pipe or file told by its
// kind only (their numbers differ from run to run).
std::map<std::string, std::string> descriptorsOf(pid_t pid) {
  std::map<std::string, std::string> held;
  const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // A descriptor may be closed between the listing and this read. With an error code the link
    // then reads as an empty string instead of throwing.
    std::error_code error;
    std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.starts_with("/dev/pts/")) target = "terminal";
    // A target such as pipe:[1234] is cut to "pipe:". Without a bracket find() gives npos and the
    // whole text is kept, so a plain file stays told by its path.
    target = target.substr(0, target.find('['));
    held[entry.path().filename().string()] = target;
  }
  return held;
}

// Gives the first line of a file under /proc/<pid>, without its newline, or an empty string if it
// cannot be opened.
std::string processFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::string text;
  std::getline(in, text);
  return text;
}

// The viewer runs in the launcher's own process, with no second exec, yet as it
// runs started alone: under its own name, holding what it holds started directly
// and nothing the launcher opened, its Ctrl-Break (a SIGINT) its own.
TEST_F(LauncherE2E, TheProgramRunsInTheLaunchersProcessAsItRunsStartedAlone) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "Call Kelvarin!\r\n");
  // Only the environment and the working directory of this launch are kept; its argv is replaced
  // on the next line by the viewer itself.
  e2e::SessionOptions alone = launch({}, box.root());
  alone.argv = {(tree.bin / "adview").string()};
  alone.environment.insert(
      alone.environment.end(),
      {"KVDOS_DRIVES=C=" + fs::canonical(box.root()).string() + ";Z=" + tree.standIns.string(),
       "COMSPEC=Z:\\COMMAND", "PATH=Z:\\"});
  alone.unsetEnvironment.push_back("KVDOS_STATE");
  std::map<std::string, std::string> held;
  {
    PtySession s(alone);
    ASSERT_TRUE(s.waitForScreenContains("Press [ENTER]"));
    // Both lists are taken while the viewer waits at the same prompt, so they compare the same
    // moment of its run.
    held = descriptorsOf(s.pid());
    s.send(e2e::key::enter);
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(0)));
  }
  PtySession s(launch({"adview"}, box.root()));
  ASSERT_TRUE(s.waitForScreenContains("Press [ENTER]"));
  EXPECT_EQ(processFile(s.pid(), "comm"), "adview");
  // An exec would make this link name the new program. It still names kvdos while comm above says
  // adview, so the launcher took on the name without starting another executable.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(s.pid()) + "/exe"), tree.bin / "kvdos");
  EXPECT_EQ(descriptorsOf(s.pid()), held);
  // Two lists with just the standard handles would be equal as well; descriptor 3 shows that the
  // comparison covers something the viewer opened itself.
  EXPECT_EQ(held.count("3"), 1u) << "the viewer holds its terminal and more";
  ASSERT_TRUE(s.signal(SIGINT));
  // Status 255 is a normal exit: the viewer handled the SIGINT and ended itself, rather than being
  // killed by the signal.
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(255)));
  EXPECT_TRUE(s.terminalRestored());
}

TEST_F(LauncherE2E, ATerminalBelow80x24IsRefusedUntouched) {
  e2e::Sandbox box;
  box.makeDirectory("a");
  box.makeDirectory("c");
  // Each size is one short in one direction and just enough in the other, so the two limits are
  // tested apart.
  for (const auto& [cols, rows] : {std::pair{79, 24}, std::pair{80, 23}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    e2e::SessionOptions options =
        launch({"--drive", "A=" + box.path("a").string(), "KVBACK10"}, box.path("c"));
    options.cols = cols;
    options.rows = rows;
    PtySession s(options);
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(125)));
    EXPECT_TRUE(s.terminalRestored());
    // The whole raw output is compared, so a single control sequence sent before the refusal would
    // fail. The terminal turns the newline into "\r\n", which is why the messages read through
    // run() end in a bare "\n" instead.
    EXPECT_EQ(s.rawOutput(), "kvdos: KVBACK10 needs a terminal of at least 80x24; this one is " +
                                 std::to_string(cols) + "x" + std::to_string(rows) + "\r\n");
  }
}

// The smallest terminal there is room on, and a folder named by one character.
// The record file is checked last, on a terminal, so that a launch refused for
// another reason leaves no file behind.
TEST_F(LauncherE2E, ARecordFileThatCannotBeOpenedIsRefused) {
  e2e::Sandbox box;
  box.makeDirectory("folder");
  {
    // The name is relative to the working directory, where there is no folder "nowhere", so even
    // creating the file fails.
    PtySession s(launch({"--log", "nowhere/run.log", "adview"}, box.root()));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(125)));
    EXPECT_EQ(s.rawOutput(),
              "kvdos: --log nowhere/run.log: cannot be opened for appending: No such file or "
              "directory\r\n");
    EXPECT_TRUE(s.terminalRestored());
  }
  e2e::SessionOptions inherited = launch({"adview"}, box.root());
  inherited.environment.push_back("KVDOS_LOG=" + box.path("folder").string());
  // launch() lists KVDOS_LOG among the variables to remove. The list is replaced so that the value
  // just added reaches the launcher, whose message then names the variable and not --log.
  inherited.unsetEnvironment = {"KVDOS_DRIVES"};
  PtySession s(inherited);
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(125)));
  EXPECT_EQ(s.rawOutput(), "kvdos: KVDOS_LOG=" + box.path("folder").string() +
                               ": cannot be opened for appending: Is a directory\r\n");
  // No floppy drive is given, so this launch is refused on that ground, and run.log must not have
  // been created on the way.
  const kvtest::ProcessResult refused = run({"--log", "run.log", "KVBACK10"}, box.root());
  EXPECT_EQ(refused.status, 125);
  EXPECT_FALSE(fs::exists(box.path("run.log"))) << refused.err;
}

TEST_F(LauncherE2E, AnExactly80x24TerminalAndAOneCharacterFolderAreTaken) {
  e2e::Sandbox box;
  box.write("BBS_AD.TXT", "Call Kelvarin!\r\n");
  // The folder "." is both the shortest value a drive can have and the current directory, so the
  // launch is still inside a mapped drive.
  e2e::SessionOptions options = launch({"--drive", "C=.", "adview"}, box.root());
  options.cols = 80;
  options.rows = 24;
  PtySession s(options);
  ASSERT_TRUE(s.waitForScreenContains("Press [ENTER]")) << s.rawOutput();
  EXPECT_TRUE(s.screen().find(1, "Call Kelvarin!") == 1);
  s.send(e2e::key::enter);
  EXPECT_TRUE(s.exitsWith(ExitStatus::exited(0)));
}

// A copy of the launcher alone, with stand-ins of its own: it needs no program file
// beside it, since it carries both, but refuses a stand-in that is missing (127) or
// may not be run (126). Its interpreter here is a script that records, for each
// command the wizard runs, its arguments, the environment the launcher set and the
// descriptors it inherited, and fails the command: the wizard, run in the
// launcher's own process, ends with its list of failed commands and status 1.
TEST_F(LauncherE2E, TheWizardsChildrenHaveTheLaunchersSettingsAndNoneOfItsDescriptors) {
  if (tree.installed) GTEST_SKIP() << "needs a tree of its own";
  backup::e2e::BackupSandbox sandbox;
  e2e::Sandbox& box = sandbox.box;
  const fs::path bin = box.makeDirectory("bin");
  fs::copy_file(tree.bin / "kvdos", bin / "kvdos");
  // Builds a launch from the sandbox's c folder as usual, then swaps in the copied launcher.
  const auto attempt = [&](const std::vector<std::string>& arguments) {
    e2e::SessionOptions options = launch(arguments, box.path("c"));
    options.argv.front() = (bin / "kvdos").string();
    return options;
  };
  // The log name is relative on purpose: the children must be given it as a full path, c/run.log,
  // which the settings below check.
  const std::vector<std::string> backupRun = {"--log", "run.log", "--drive",
                                              "A=" + sandbox.floppy().string(), "KVBACK10"};
  const fs::path interpreter = bin / "command";
  {
    PtySession s(attempt(backupRun));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(127)));
    EXPECT_EQ(s.rawOutput(),
              "kvdos: the command interpreter " + interpreter.string() + " is missing\r\n");
    EXPECT_TRUE(s.terminalRestored());
  }
  const fs::path record = box.path("record");
  box.write("bin/command",
            "#!/bin/sh\n(printf '%s|%s|%s|%s|%s|' \"$*\" \"$KVDOS_DRIVES\" "
            "\"$COMSPEC\" \"$PATH\" \"$KVDOS_LOG\"; /usr/bin/find /proc/$$/fd -mindepth 1 "
            "-printf '%f>%l '; echo) >>'" +
                record.string() + "'\nexit 1\n");
  // Readable but without any execute bit, the script exists and cannot be run, even by root.
  fs::permissions(interpreter, fs::perms::owner_read | fs::perms::owner_write);
  fs::copy_file(tree.standIns / "pkzip", bin / "pkzip");
  {
    PtySession s(attempt(backupRun));
    ASSERT_TRUE(s.exitsWith(ExitStatus::exited(126)));
    // rfind with position 0 tests for a beginning: the system's reason that follows is left open.
    EXPECT_EQ(s.rawOutput().rfind(
                  "kvdos: the command interpreter " + interpreter.string() + " cannot be run: ", 0),
              0u)
        << s.rawOutput();
  }
  fs::permissions(interpreter, fs::perms::owner_all);
  const fs::path disk = box.makeDirectory("disk");
  // The kept map adds D: from a file, so the settings below join three sources: A: from the
  // option, C: from the current directory and D: from the machine's file.
  fs::create_directories(systemConfig());
  std::ofstream(systemConfig() / "drives") << "# the machine's\nD=" << disk.string() << "\n";

  PtySession s(attempt(backupRun));
  ASSERT_NO_FATAL_FAILURE(backUpWithoutClearing(s));
  ASSERT_TRUE(s.waitForScreenContains(backup::e2e::kNotBackedUp));
  ASSERT_TRUE(s.exitsWith(ExitStatus::exited(1)));
  EXPECT_TRUE(s.terminalRestored());

  const std::string c = fs::canonical(box.path("c")).string();
  // The expected fields in the script's order, with drives sorted by letter and folders resolved:
  // A=.../a;C=.../c;D=.../disk;Z=.../bin, then COMSPEC, PATH and the log, each closed by a bar.
  const std::string settings = "A=" + fs::canonical(sandbox.floppy()).string() + ";C=" + c +
                               ";D=" + fs::canonical(disk).string() + ";Z=" + bin.string() +
                               "|Z:\\COMMAND|Z:\\|" + box.path("c/run.log").string() + "|";
  std::ifstream in(record);
  std::vector<std::string> commands;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    // The first bar ends the command's arguments; what follows must begin with the expected
    // settings, and the descriptors come after them.
    const std::size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos);
    commands.push_back(line.substr(0, bar));
    const std::string rest = line.substr(bar + 1);
    // This has to be fatal: if the line were shorter than the settings, the substr that takes the
    // descriptors would throw.
    ASSERT_EQ(rest.substr(0, settings.size()), settings);
    // The child's own terminal on 0, 1 and 2, and the shell's script: nothing else.
    std::istringstream descriptors(rest.substr(settings.size()));
    std::set<std::string> numbers;
    std::set<std::string> terminals;
    for (std::string entry; descriptors >> entry;) {
      // An entry "0>/dev/pts/3" splits into the number 0 and the target /dev/pts/3.
      const std::string number = entry.substr(0, entry.find('>'));
      const std::string target = entry.substr(entry.find('>') + 1);
      // The shell holds its own script open on a number of its choosing, so that entry is passed
      // over by its target and not by its number.
      if (target == interpreter.string()) continue;
      numbers.insert(number);
      terminals.insert(target);
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2"}));
    // Three numbers with one distinct target mean that input, output and errors all go to the same
    // terminal.
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals.begin()->rfind("/dev/pts/", 0), 0u);
  }
  // The commands of the run in order (the script fails every CD, so nothing is
  // packed or moved in the subdirectories).
  ASSERT_GE(commands.size(), 3u);
  // The failed CD does not stop the wizard: it goes on to pack and to move, so these three still
  // come in order.
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
            (std::vector<std::string>{"/C CD\\KV", "/C PKZIP MAIN.ZIP", "/C MOVE MAIN.ZIP A:"}));
  // The record names the program and the launcher's own process.
  std::ifstream log(box.path("c/run.log"));
  std::string first;
  std::getline(log, first);
  // The number in brackets is that of the process the test started, so the program logged from
  // there and not from a child.
  EXPECT_NE(first.find(" KVBACK10[" + std::to_string(s.pid()) + "] start"), std::string::npos)
      << first;
}

TEST_F(LauncherE2E, EachRefusalIsOneLineAndStatus125) {
  e2e::Sandbox box;
  box.makeDirectory("a");
  box.makeDirectory("c");
  box.write("FILE", "x");
  const std::string a = box.path("a").string();
  const std::string c = box.path("c").string();
  // The launcher shows the current directory with links resolved, so the expected text needs the
  // resolved form as well.
  const std::string root = fs::canonical(box.root()).string();
  fs::create_directory_symlink(c, box.path("link-to-c"));
  const std::string link = box.path("link-to-c").string();
  const std::string apart =
      "; a floppy drive must be a disk of its own, since the backup clears it";
  // Each row gives the arguments and the text after "kvdos: ". The message names -f by its long
  // form but shows an abbreviation as typed, as in --vers=1. The overlap rows cover the same
  // folder, one inside the other, one holding the other, and a link whose target is compared
  // instead of its name.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--floppy", box.path("nope").string(), "KVBACK10"},
       "--floppy " + box.path("nope").string() + ": no such directory"},
      {{"-f", box.path("FILE").string(), "KVBACK10"},
       "--floppy " + box.path("FILE").string() + ": not a directory"},
      {{"--drive", "C=" + box.path("nope").string(), "adview"},
       "--drive C=" + box.path("nope").string() + ": no such directory"},
      {{"KVBACK10"}, "KVBACK10 needs a floppy drive: give --floppy DIR (or --drive B=DIR)"},
      {{"--floppy", a, "KVBACK10"},
       "--floppy " + a + ": nothing is mounted at " + a +
           " (to use a plain folder as the floppy, give --drive A=DIR)"},
      {{"--drive", "A=" + root, "KVBACK10"},
       "--drive A=" + root + ": drive A: (" + root + ") is the same folder as drive C: (" + root +
           ")" + apart},
      {{"--drive", "B=" + a, "adview"},
       "--drive B=" + a + ": drive B: (" + a + ") lies inside drive C: (" + root + ")" + apart},
      {{"--drive", "A=" + root, "--drive", "C=" + c, "KVBACK10"},
       "--drive A=" + root + ": drive A: (" + root + ") holds drive C: (" + c + ")" + apart},
      {{"--drive", "A=" + link, "--drive", "C=" + c, "KVBACK10"},
       "--drive A=" + link + ": drive A: (" + c + ") is the same folder as drive C: (" + c + ")" +
           apart},
      {{"--floppy", a, "--drive", "a=" + c, "KVBACK10"},
       "drive A: is given twice (--floppy DIR is --drive A=DIR)"},
      {{"--drive", "Z=" + a, "adview"},
       "--drive Z=" + a + ": the drive letter must be A to Y (Z: holds the stand-ins)"},
      {{"--drive", a, "adview"}, "--drive " + a + ": expected LETTER=DIR"},
      {{"--drive", "C=" + c, "adview"},
       "the current directory " + fs::canonical(box.root()).string() +
           " is in no mapped drive (map it with --drive C=DIR)"},
      {{}, "no program given: KVBACK10 or adview (see kvdos --help)"},
      {{"PKZIP"}, "PKZIP is not a program of this package: KVBACK10 or adview"},
      {{"adview", "BBS_AD.TXT"}, "only one program is run: unexpected BBS_AD.TXT"},
      {{"--floppy"}, "--floppy needs a value (see kvdos --help)"},
      {{"--log", "", "adview"}, "--log needs a file (see kvdos --help)"},
      {{"--bogus", "adview"}, "unknown option --bogus (see kvdos --help)"},
      {{"--help=foo"}, "--help takes no value: --help=foo (see kvdos --help)"},
      {{"--vers=1", "adview"}, "--vers takes no value: --vers=1 (see kvdos --help)"},
      {{"-qf", a, "adview"}, "unknown option -q (see kvdos --help)"},
      {{"--drive=A=" + a, "-qf", a, "adview"}, "unknown option -q (see kvdos --help)"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.error);
    const kvtest::ProcessResult result = run(refusal.arguments, box.root());
    EXPECT_EQ(result.status, 125);
    // The comparison is exact, so a second line or a usage text after the message would fail.
    EXPECT_EQ(result.err, "kvdos: " + refusal.error + "\n");
    EXPECT_EQ(result.out, "");
  }
  kvtest::ProcessOptions detached;
  // Running in c makes it drive C:, apart from the floppy folder a, so the folder checks pass and
  // the missing terminal is the reason left.
  detached.directory = c;
  detached.environment = {{"KVDOS_SYSCONFDIR", systemConfig().string()},
                          {"XDG_CONFIG_HOME", userConfig().string()}};
  // run() leaves the child in the test's session, where /dev/tty may still open. setsid starts it
  // in a session with no controlling terminal, and --wait hands back its status.
  const auto noTerminal = kvtest::runProcess(
      "/usr/bin/setsid", {"--wait", (tree.bin / "kvdos").string(), "--drive", "A=" + a, "KVBACK10"},
      detached);
  EXPECT_EQ(noTerminal.status, 125);
  EXPECT_EQ(noTerminal.err,
            "kvdos: KVBACK10 needs a terminal: /dev/tty: No such device or address\n");
}

// The drive files go through every check the options do, each refusal naming the
// file and line; an option replaces a file's drive before it is checked.
TEST_F(LauncherE2E, TheKeptDriveMapIsCheckedAsTheOptionsAre) {
  e2e::Sandbox box;
  const std::string a = box.makeDirectory("a").string();
  const std::string c = box.makeDirectory("c").string();
  const std::string root = fs::canonical(box.root()).string();
  const std::string user = userDrives().string();
  const std::string system = (systemConfig() / "drives").string();
  // An output stream does not create folders, so both must exist before the cases write their
  // files.
  fs::create_directories(userDrives().parent_path());
  fs::create_directories(systemConfig());
  const struct {
    std::string systemText, userText;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"",
       "# mine\nfloppy=" + a + "\n",
       {"KVBACK10"},
       user + ":2: floppy=" + a + ": nothing is mounted at " + a +
           " (to use a plain folder as the floppy, write A=DIR)"},
      {"A=" + root + "\n",
       "",
       {"adview"},
       system + ":1: A=" + root + ": drive A: (" + root + ") is the same folder as drive C: (" +
           root + "); a floppy drive must be a disk of its own, since the backup clears it"},
      {"",
       "C=" + box.path("nope").string() + "\n",
       {"adview"},
       user + ":1: C=" + box.path("nope").string() + ": no such directory"},
      // The user's file replaces the system's C:, the options both files' A: and C:.
      {"C=/nonexistent\n",
       "C=" + c + "\nfloppy=" + a + "\n",
       {"--drive", "A=" + a, "--drive", "C=" + c, "KVBACK10"},
       "the current directory " + root + " is in no mapped drive (map it with --drive C=DIR)"},
      {"C=/nonexistent\n",
       "C=" + c + "\n",
       {"adview"},
       "the current directory " + root + " is in no mapped drive (map it with --drive C=DIR)"},
      {"",
       "B=" + a + "\nb=" + c + "\n",
       {"adview"},
       user + ":2: drive B: is given twice (line 1 gave it; floppy=DIR is A=DIR)"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.error);
    // Opening truncates the file, so nothing is left from the case before; an empty text leaves an
    // empty file, not a missing one. The temporary stream closes at the end of the statement, so
    // the text is on disk before the launcher reads it.
    std::ofstream(system) << refusal.systemText;
    std::ofstream(user) << refusal.userText;
    const kvtest::ProcessResult result = run(refusal.arguments, box.root());
    EXPECT_EQ(result.status, 125);
    EXPECT_EQ(result.err, "kvdos: " + refusal.error + "\n");
  }
  // A folder in the file's place cannot be read by anyone, whereas removed permission bits would
  // not stop root.
  fs::remove(system);
  fs::create_directory(system);
  const kvtest::ProcessResult unreadable = run({"adview"}, box.root());
  EXPECT_EQ(unreadable.status, 125);
  EXPECT_EQ(unreadable.err, "kvdos: " + system + ": cannot be read: Is a directory\n");
}

TEST_F(LauncherE2E, EveryExecutableAnswersHelpAndVersion) {
  const fs::path programs[] = {tree.bin / "kvdos", tree.bin / "KVBACK10", tree.bin / "adview",
                               tree.standIns / "command", tree.standIns / "pkzip"};
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program);
    const std::string name = program.filename().string();
    // The programs are run directly, without the fixture's settings, so both answers must come
    // without any drive being mapped.
    const auto version = kvtest::runProcess(program.string(), {"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the first line is compared. KV_VERSION is a string literal that the compiler joins to
    // the text before it.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), name + " (kvdos) " KV_VERSION);
    const auto help = kvtest::runProcess(program.string(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

}  // namespace
