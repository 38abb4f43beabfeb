#pragma once
// A whole backup from the first question to the completion text, with a disk put in
// at each disk prompt, over an installation that holds what a real one may: the
// demo's files, names with every odd character DOS allows, empty files and a file
// that nearly fills a disk. And the restore: every archive unpacked where it belongs.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/PtySession.h"
#include "harness/Sandbox.h"
#include "harness/SessionOptions.h"

namespace backup::e2e {

// Relative path ("KV/DATA/USERS.DAT") to the file's bytes.
using FileTree = std::map<std::string, std::string>;

// Every regular file below root.
FileTree readTree(const std::filesystem::path& root);

// Lays out the installation as box's c/KV; returns it as readTree(box c) sees it.
FileTree layOutInstallation(const ::e2e::Sandbox& box);

// One archive the wizard writes: its name, the disk it goes onto and the folder
// below the installation's parent that it is unpacked into.
struct ArchiveOnDisk {
  std::string name;
  int disk;
  std::string folder;
};
const std::vector<ArchiveOnDisk>& archivesOnDisks();
// The archives on one disk, sorted.
std::vector<std::string> archivesOnDisk(int disk);

// KVBACK10 started in box's c (drive C:) with floppy as drive A: and the stand-ins
// as COMSPEC and on PATH.
::e2e::SessionOptions wizardOptions(const ::e2e::Sandbox& box, const std::filesystem::path& floppy);

// Answers the questions (clearing the disks) and puts in disk n by insertDisk(n)
// before each "Press Y when ready" of the clearing pass and each "Place an EMPTY
// 1.44MB disk" of the backup, up to the last disk's Y. Each step may take stepTimeout
// (longer over a slow link), the packing a minute at least.
void answerAWholeBackup(
    ::e2e::PtySession& s, const std::function<void(int disk)>& insertDisk,
    ::e2e::PtySession::Duration stepTimeout = ::e2e::PtySession::kDefaultTimeout);

// answerAWholeBackup, then waits for the completion text and exit status 0.
void runWholeBackup(::e2e::PtySession& s, const std::function<void(int disk)>& insertDisk,
                    ::e2e::PtySession::Duration stepTimeout = ::e2e::PtySession::kDefaultTimeout);

// The screen a whole backup ends with, started with options, or none when it does not
// reach its end with the completion text and exit status 0. The run answers what
// runWholeBackup answers (there is no disk to put in), each once the program has
// written its question: it is driven by the bytes the program writes, not by what
// the screen shows, so that a run that writes over its own lines still ends and its
// screen can be compared.
std::optional<::e2e::Screen> endScreenOfWholeBackup(
    const ::e2e::SessionOptions& options,
    ::e2e::PtySession::Duration stepTimeout = ::e2e::PtySession::kDefaultTimeout);

// Unpacks every archive with unzip -o into its folder below target; archive(a) is
// where that archive is now.
void restoreInto(const std::filesystem::path& target,
                 const std::function<std::filesystem::path(const ArchiveOnDisk&)>& archive);

// Each path that is missing, extra or different in actual, one a line; empty when
// the trees are the same.
std::string treeDifferences(const FileTree& expected, const FileTree& actual);

}  // namespace backup::e2e
