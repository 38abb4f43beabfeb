#pragma once
// A sandbox of drives for the stand-ins: A: the one floppy drive (B: is the same
// drive), C: the hard disk, D: the directory of the built programs; and a session
// owned by the test, as the wizard would own it, so that state carries over from
// one program run to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "dosfs/DriveSession.h"
#include "tests/support/ProcessRun.h"
#include "tests/support/TempTree.h"

namespace kvtest {

class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture()
      : map("KVDOS_DRIVES",
            "A=" + tree.directory("a") + ";C=" + tree.directory("c") + ";D=" KV_BIN_DIR),
        noState("KVDOS_STATE", std::nullopt),
        here(tree.root()),
        session(std::make_unique<dosfs::DriveSession>()) {}

  // Runs "command /C line" from outside every drive: only the session says where
  // it works.
  ProcessResult command(const std::string& line, const std::string& input = "",
                        ProcessOptions options = {}) {
    options.input = input;
    if (options.directory == ".") options.directory = tree.root();
    return runProcess(KV_BIN_DIR "/command", {"/C " + line}, options);
  }
  ProcessResult pkzip(const std::string& arguments) {
    ProcessOptions options;
    options.directory = tree.root();
    return runProcess(KV_BIN_DIR "/pkzip", {arguments}, options);
  }

  // A stand-in run as the unprivileged user (when the tests run as root, so that
  // permission bits hold) in the host directory `directory` of the tree. That user
  // may not reach the build tree, so it runs a copy of the program in the tree's
  // bin/, which is drive D: for it; the tree's root is opened to it.
  ProcessResult runUnprivileged(const std::string& program, const std::string& arguments,
                                const std::string& directory) {
    namespace fs = std::filesystem;
    fs::permissions(tree.root(), fs::perms(0755));
    const fs::path bin = tree.path("bin");
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms(0755));
    fs::copy_file(std::string(KV_BIN_DIR "/") + program, bin / program,
                  fs::copy_options::overwrite_existing);
    fs::permissions(bin / program, fs::perms(0755));
    ProcessOptions options;
    options.unprivileged = true;
    options.directory = tree.path(directory);
    options.environment = {{"KVDOS_STATE", std::nullopt},  // the test's own is private
                           {"KVDOS_DRIVES", "A=" + tree.directory("a") + ";C=" +
                                                tree.directory("c") + ";D=" + bin.string()}};
    return runProcess((bin / program).string(), {arguments}, options);
  }

  // The names in a host directory, sorted.
  std::vector<std::string> listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempTree tree;
  ScopedVariable map;
  ScopedVariable noState;
  ScopedDirectory here;
  std::unique_ptr<dosfs::DriveSession> session;
};

}  // namespace kvtest
