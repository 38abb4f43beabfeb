// Finding the programs beside the launcher: a missing file is one the launcher
// cannot find (127), a file it may not run one it cannot run (126).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kvdos/Installation.h"
#include "kvdos/LaunchError.h"
#include "tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
constexpr fs::perms runnable = fs::perms::owner_all;

TEST(Installation, EachMissingOrUnrunnableFileIsNamedWithItsStatus) {
  kvtest::TempTree tree;
  const std::string bin = tree.directory("bin");
  for (const char* file : {"kvdos", "KVBACK10", "command", "pkzip"}) {
    tree.file(std::string("bin/") + file, "#!/bin/sh\n", runnable);
  }
  const auto found = kvdos::findInstallation(bin + "/kvdos", "../libexec/kvdos", "KVBACK10");
  EXPECT_EQ(found.programFile, bin + "/KVBACK10");
  EXPECT_EQ(found.standInDirectory, bin);

  tree.file("bin/adview", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(bin + "/pkzip");
  fs::create_directory(bin + "/pkzip");
  const struct {
    const char* program;
    std::string error;
    kvdos::LaunchStatus status;
  } cases[] = {
      {"KVBACK10", "the archiver " + bin + "/pkzip cannot be run: not a file", kvdos::cannotRun},
      {"nothere", "the program " + bin + "/nothere is missing", kvdos::notFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    try {
      kvdos::findInstallation(bin + "/kvdos", "../libexec/kvdos", c.program);
      ADD_FAILURE() << "found";
    } catch (const kvdos::LaunchError& error) {
      EXPECT_EQ(error.what(), c.error);
      EXPECT_EQ(error.status(), c.status);
    }
  }
  // Root may run any file with an execute bit, so a file without one shows the
  // refusal whoever runs the test.
  try {
    kvdos::findInstallation(bin + "/kvdos", "../libexec/kvdos", "adview");
    ADD_FAILURE() << "found";
  } catch (const kvdos::LaunchError& error) {
    EXPECT_EQ(error.status(), kvdos::cannotRun) << error.what();
  }
}

TEST(Installation, TheInstalledLayoutsStandInsComeBeforeTheOnesBesideIt) {
  kvtest::TempTree tree;
  for (const char* file :
       {"bin/kvdos", "bin/adview", "libexec/kvdos/command", "libexec/kvdos/pkzip"}) {
    tree.file(file, "#!/bin/sh\n", runnable);
  }
  const auto found = kvdos::findInstallation(tree.path("bin/kvdos"), "../libexec/kvdos", "adview");
  EXPECT_EQ(found.standInDirectory, tree.path("libexec/kvdos"));
  fs::remove(tree.path("libexec/kvdos/pkzip"));
  EXPECT_THROW(kvdos::findInstallation(tree.path("bin/kvdos"), "../libexec/kvdos", "adview"),
               kvdos::LaunchError);
}

}  // namespace
