// The run record file: --log FILE made absolute and opened for appending at the
// launch, an inherited KVDOS_LOG checked the same way and passed on as set.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "kvdos/LaunchError.h"
#include "kvdos/RunRecord.h"
#include "tests/support/TempTree.h"

namespace {

// Gives the message of the refusal, or "taken" when the file was accepted. The status is checked
// on the way, so a caller need compare only the text.
std::string refusal(const std::optional<std::string>& option, const std::string& current) {
  try {
    kvdos::runRecordFile(option, current);
  } catch (const kvdos::LaunchError& error) {
    EXPECT_EQ(error.status(), kvdos::refused);
    return error.what();
  }
  return "taken";
}

TEST(RunRecord, TheOptionIsMadeAbsoluteAndTheFileCreatedPrivateAndKept) {
  kvtest::TempTree tree;
  const kvtest::ScopedVariable inherited("KVDOS_LOG", tree.path("inherited"));
  // A fixed umask gives the mode check below its meaning: a file created with 0666 would end as
  // 0644 under 022, while a caller's umask of 077 would make it 0600 and hide the difference.
  const mode_t old = ::umask(022);
  EXPECT_EQ(kvdos::runRecordFile("run.log", tree.root()), tree.path("run.log"));
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(tree.path("run.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(tree.path("inherited")));  // the option wins

  tree.file("kept.log", "earlier run\n");
  // An absolute path ignores the current folder, and opening an existing file must not truncate
  // it.
  EXPECT_EQ(kvdos::runRecordFile(tree.path("kept.log"), "/elsewhere"), tree.path("kept.log"));
  EXPECT_EQ(kvtest::readFile(tree.path("kept.log")), "earlier run\n");
  // Made absolute, not normalised: with sub a link, sub/.. is not the folder itself.
  tree.directory("elsewhere/deeper");
  // The link leads to elsewhere/deeper, so sub/../x.log names elsewhere/x.log; normalising the
  // text first would give x.log in the root instead.
  std::filesystem::create_directory_symlink(tree.path("elsewhere/deeper"), tree.path("sub"));
  EXPECT_EQ(kvdos::runRecordFile("sub/../x.log", tree.root()), tree.root() + "/sub/../x.log");
  EXPECT_TRUE(std::filesystem::exists(tree.path("elsewhere/x.log")));
}

TEST(RunRecord, AFileThatCannotTakeTheRecordIsRefused) {
  kvtest::TempTree tree;
  tree.directory("folder");
  // Opening a FIFO for writing without blocking fails with ENXIO while it has no reader; a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
  const kvtest::ScopedVariable none("KVDOS_LOG", std::nullopt);
  EXPECT_EQ(refusal(tree.path("folder"), "/"),
            "--log " + tree.path("folder") + ": cannot be opened for appending: Is a directory");
  // The message quotes the option as it was given, not the absolute path made from it.
  EXPECT_EQ(refusal("missing/x.log", tree.root()),
            "--log missing/x.log: cannot be opened for appending: No such file or directory");
  // Nobody reads the FIFO: refused at once rather than waited on.
  EXPECT_EQ(
      refusal(tree.path("fifo"), "/"),
      "--log " + tree.path("fifo") + ": cannot be opened for appending: No such device or address");
}

TEST(RunRecord, AnInheritedVariableIsCheckedButLeftAsSet) {
  kvtest::TempTree tree;
  {
    const kvtest::ScopedVariable inherited("KVDOS_LOG", tree.path("from-caller.log"));
    // With no option the result is nullopt even though the variable names a file; the check still
    // opens that file, and so creates it.
    EXPECT_EQ(kvdos::runRecordFile(std::nullopt, "/"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(tree.path("from-caller.log")));
  }
  {
    const kvtest::ScopedVariable inherited("KVDOS_LOG", tree.root());
    EXPECT_EQ(refusal(std::nullopt, "/"),
              "KVDOS_LOG=" + tree.root() + ": cannot be opened for appending: Is a directory");
  }
  // An empty variable counts as unset, not as a file with an empty name.
  for (const std::optional<std::string>& unset :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    const kvtest::ScopedVariable inherited("KVDOS_LOG", unset);
    EXPECT_EQ(kvdos::runRecordFile(std::nullopt, "/"), std::nullopt);
  }
}

}  // namespace
