// Finding the stand-ins beside the launcher: a missing file is one the launcher
// cannot find (127), a file it may not run one it cannot run (126). The programs
// are the launcher's own, so no file of theirs is looked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "kvdos/Installation.h"
#include "kvdos/LaunchError.h"
#include "tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
constexpr fs::perms runnable = fs::perms::owner_all;
using Refusal = std::pair<std::string, int>;  // what and status

TEST(Installation, EachMissingOrUnrunnableStandInIsNamedWithItsStatus) {
  kvtest::TempTree tree;
  const std::string bin = tree.directory("bin");
  for (const char* file : {"kvdos", "command", "pkzip"}) {
    tree.file(std::string("bin/") + file, "#!/bin/sh\n", runnable);
  }
  EXPECT_EQ(kvdos::findInstallation(bin + "/kvdos", "../libexec/kvdos").standInDirectory, bin);

  const auto refusal = [&] {
    try {
      kvdos::findInstallation(bin + "/kvdos", "../libexec/kvdos");
    } catch (const kvdos::LaunchError& error) {
      return Refusal(error.what(), error.status());
    }
    return Refusal("found", 0);
  };
  fs::remove(bin + "/pkzip");
  fs::create_directory(bin + "/pkzip");
  EXPECT_EQ(refusal(),
            Refusal("the archiver " + bin + "/pkzip cannot be run: not a file", kvdos::cannotRun));
  fs::remove(bin + "/command");
  EXPECT_EQ(refusal(),
            Refusal("the command interpreter " + bin + "/command is missing", kvdos::notFound));
  // Root may run any file with an execute bit, so a file without one shows the
  // refusal whoever runs the test.
  tree.file("bin/command", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(refusal().second, kvdos::cannotRun) << refusal().first;
}

TEST(Installation, TheInstalledLayoutsStandInsComeBeforeTheOnesBesideIt) {
  kvtest::TempTree tree;
  for (const char* file : {"bin/kvdos", "libexec/kvdos/command", "libexec/kvdos/pkzip"}) {
    tree.file(file, "#!/bin/sh\n", runnable);
  }
  const auto found = kvdos::findInstallation(tree.path("bin/kvdos"), "../libexec/kvdos");
  EXPECT_EQ(found.standInDirectory, tree.path("libexec/kvdos"));
  fs::remove(tree.path("libexec/kvdos/pkzip"));
  EXPECT_THROW(kvdos::findInstallation(tree.path("bin/kvdos"), "../libexec/kvdos"),
               kvdos::LaunchError);
}

}  // namespace
