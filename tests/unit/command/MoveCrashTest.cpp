// What a crash during a MOVE of many files onto the floppy can leave. The steps that
// decide it (a copy flushed, renamed, a directory flushed, a source removed) are
// traced: their order is checked against the worst a disk may do (a removal may reach
// it as soon as it is made, a new name only once its directory is flushed), and the
// process is killed at each of them in turn.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "command/Commands.h"
#include "command/FileTransfer.h"
#include "tests/support/ShellFixture.h"

namespace command {
namespace {

namespace fs = std::filesystem;

struct Step {
  DurableStep step;
  std::string path;
};

std::vector<Step>* steps = nullptr;
void record(DurableStep step, const std::string& path) {
  steps->push_back({step, path});
}

int killAt = 0;  // the step, counted from 1, the process dies right after
void killAtStep(DurableStep, const std::string&) {
  if (--killAt == 0) ::raise(SIGKILL);
}

std::string contents(std::FILE* stream) {
  std::string all;
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    all.push_back(static_cast<char>(c));
  }
  return all;
}

class MoveCrashTest : public kvtest::ShellFixture {
 protected:
  // count files of different sizes in C:\KV, and none on the floppy.
  void makeFiles(int count) {
    fs::remove_all(tree.path("a"));
    fs::remove_all(tree.path("c/KV"));
    tree.directory("a");
    files.clear();
    for (int i = 0; i < count; ++i) {
      const std::string name = "F" + std::to_string(i) + ".DAT";
      files[name] =
          std::string(static_cast<std::size_t>(1 + i * 61), static_cast<char>('a' + i % 26));
      tree.file("c/KV/" + name, files[name]);
    }
    session->setDirectory('C', {"KV"});
  }

  // Runs MOVE with arguments in-process; its output and complaints in one stream,
  // in the order they were written.
  std::pair<int, std::string> move(pc::BytesView arguments) {
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    CommandContext context{*session, out, out, stdin};
    context.moveOperations.trace = tell;
    const int status = moveFiles(context, arguments);
    std::pair<int, std::string> run{status, contents(out)};
    std::fclose(out);
    return run;
  }

  std::map<std::string, std::string> files;                           // name: bytes
  void (*tell)(DurableStep step, const std::string& path) = nullptr;  // of the moves' steps
};

TEST_F(MoveCrashTest, NoSourceGoesBeforeItsCopysNameIsFlushedAndTheSourceDirectoryIsFlushedOnce) {
  makeFiles(150);  // more than one batch
  std::vector<Step> trace;
  steps = &trace;
  tell = &record;
  const auto [status, output] = move("*.* A:");
  EXPECT_EQ(status, 0) << output;

  const std::string floppy = tree.path("a");
  const std::string kv = tree.path("c/KV");
  std::set<std::string> flushedCopies, renamed, durable, removed;
  int sourceFlushes = 0;
  for (const Step& s : trace) {
    const std::string name = fs::path(s.path).filename().string();
    switch (s.step) {
      case DurableStep::CopyFlushed:
        flushedCopies.insert(name);
        break;
      case DurableStep::Renamed:
        EXPECT_TRUE(flushedCopies.count(name)) << name << " renamed before its data was flushed";
        renamed.insert(name);
        break;
      case DurableStep::DirectoryFlushed:
        if (s.path == floppy) durable.insert(renamed.begin(), renamed.end());
        if (s.path == kv) {
          ++sourceFlushes;
          EXPECT_EQ(removed.size(), files.size()) << "C:\\KV flushed before the last removal";
        }
        break;
      case DurableStep::SourceRemoved:
        EXPECT_TRUE(durable.count(name)) << name << " removed while its copy's name may be lost";
        removed.insert(name);
        break;
    }
  }
  EXPECT_EQ(sourceFlushes, 1);
  EXPECT_EQ(removed.size(), files.size());
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(kvtest::readFile(tree.path("a/" + name)), bytes);
    EXPECT_FALSE(fs::exists(tree.path("c/KV/" + name)));
  }
}

// A kill stands in for the crash: it shows what the files look like at each step
// (the page cache survives it); what reaches the disk by then is what the order of
// the steps above allows.
TEST_F(MoveCrashTest, KilledAtAnyStepEveryFileIsWholeOnTheFloppyOrInC) {
  constexpr int count = 3;
  // 3 copies flushed and renamed, the floppy flushed, 3 removals, C:\KV flushed:
  // step 10 is the moment after the last removal, before C:\KV is flushed.
  constexpr int stepsOfTheMove = 3 * count + 2;
  for (int step = 1; step <= stepsOfTheMove; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    makeFiles(count);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      killAt = step;
      tell = &killAtStep;
      move("*.* A:");
      ::_exit(3);  // the move ended before the step: a fault of the count above
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    for (const auto& [name, bytes] : files) {
      const std::string copy = tree.path("a/" + name);
      const std::string source = tree.path("c/KV/" + name);
      const bool copyWhole = fs::exists(copy) && kvtest::readFile(copy) == bytes;
      EXPECT_TRUE(copyWhole || (fs::exists(source) && kvtest::readFile(source) == bytes)) << name;
      EXPECT_TRUE(!fs::exists(copy) || copyWhole) << "a partial " << name << " on the floppy";
    }
  }
}

TEST_F(MoveCrashTest, AFileThatCannotMoveIsToldAfterTheFilesBeforeItAndTheRestStillMove) {
  makeFiles(2);
  tree.file("c/KV/F1.DAT", std::string(1500000, 'b'));  // more than a floppy holds
  tree.file("c/KV/F2.DAT", "c");
  const auto [status, output] = move("*.* A:");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output,
            "Moved C:\\KV\\F0.DAT to A:\\F0.DAT\n"
            "Disk full on A: - F1.DAT stays in C:\\KV\n"
            "Moved C:\\KV\\F2.DAT to A:\\F2.DAT\n");
  EXPECT_TRUE(fs::exists(tree.path("c/KV/F1.DAT")));
  EXPECT_EQ(listing("a"), (std::vector<std::string>{"F0.DAT", "F2.DAT"}));
}

}  // namespace
}  // namespace command
