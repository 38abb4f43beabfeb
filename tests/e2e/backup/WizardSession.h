#pragma once
// Starting the wizard in a pseudo-terminal, alone or over a sandbox holding a small
// installation, a floppy drive and the stand-in interpreter and archiver.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/Paths.h"
#include "harness/PtySession.h"
#include "harness/Sandbox.h"

namespace backup::e2e {

// Row r of the screen without its trailing blanks.
inline std::string row(const ::e2e::Screen& screen, int r) {
  std::string text = screen.rowText(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline const char* kDirectoryQuestion = "Enter your MAIN Kelvarin directory. (Ex. CD\\KV)";
inline const char* kDriveQuestion = "Which drive letter is for your 3.25 inch disk drive (A or B)";
inline const char* kClearQuestion = "Go ahead and delete all those old files in the 3 disks [Y/n]";
inline const char* kAbortQuestion = "Are you sure you want to ABORT [Y/n]?";
// The interpreter's question before DEL empties the floppy.
inline const char* kDeleteQuestion = "Delete every file in A:\\ (Y/N)?";
// The heading of the list of failed commands.
inline const char* kNotBackedUp = "Kelvarin is NOT fully backed up. These commands failed:";

// Whether KVBACK10 and the stand-ins are built.
bool programsBuilt();
// How often text stands on the screen and in what scrolled off it.
int occurrences(const ::e2e::Screen& screen, const std::string& text);
// What scrolled off the screen and then its rows, each line without its trailing
// blanks and ended by '\n'.
std::string wholeText(const ::e2e::Screen& screen);
// Waits until text has appeared at least n times.
testing::AssertionResult waitForCount(
    ::e2e::PtySession& s, const std::string& text, int n,
    ::e2e::PtySession::Duration timeout = ::e2e::PtySession::kDefaultTimeout);

// The screen once the program has written nothing for quiet: what it shows while it
// waits for a key, its last output drawn whole.
::e2e::Screen quietScreen(::e2e::PtySession& s,
                          std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

// Answers the directory question with directoryCommand, the drive question with A
// and the clear question with clearAnswer, waiting up to timeout for each.
void answerTheQuestions(::e2e::PtySession& s, const std::string& clearAnswer,
                        const std::string& directoryCommand = "CD\\KV",
                        ::e2e::PtySession::Duration timeout = ::e2e::PtySession::kDefaultTimeout);

// Waits for the failure report that names error ("Device fault", "Illegal function
// call") and its "Hit any key", types a key, and expects the end a failure report
// makes: exit status 2, the terminal handed back.
void endsWithFailureReport(::e2e::PtySession& s, const std::string& error);

// A sandbox: C: holds KV with its five subdirectories, A: an old file, D: the
// programs (the interpreter as COMSPEC, the archiver on PATH).
class BackupSandbox {
 public:
  BackupSandbox();
  ::e2e::SessionOptions options(bool withComspec = true) const;
  std::filesystem::path floppy() const { return box.path("a"); }
  std::filesystem::path installation() const { return box.path("c/KV"); }
  // The installation's files per archive set, relative to their directory.
  std::vector<std::string> filesOf(const std::string& set) const;

  ::e2e::Sandbox box;
};

}  // namespace backup::e2e
