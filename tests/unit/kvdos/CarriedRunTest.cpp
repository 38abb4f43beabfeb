// A program run in the launcher's process starts as an exec would start it: under
// its own name and with getopt's state new, though the launcher's own scan of its
// options (opterr off, the "+" order) came first. Run in a child process, whose
// name and getopt state the test may change.

#include <getopt.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "kvdos/Launch.h"
#include "kvdos/LaunchRequest.h"

namespace {

char programName[] = "adview";

// 0 when the program finds itself started anew, else the number of the first check
// that fails.
int startedAnew(int argc, char** argv) {
  if (argc != 1 || std::strcmp(argv[0], "adview") != 0 || argv[1] != nullptr) return 10;
  if (std::strcmp(program_invocation_name, "adview") != 0 ||
      std::strcmp(program_invocation_short_name, "adview") != 0)
    return 11;
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  if (comm != "adview") return 12;
  if (opterr != 1) return 13;
  // A new scan permutes: the option after a word is found, which the launcher's
  // order ("+", stop at the first word) would not find.
  char word[] = "word";
  char option[] = "-q";
  char* words[] = {argv[0], word, option, nullptr};
  if (getopt(3, words, "q") != 'q') return 14;
  return 42;
}

TEST(CarriedRun, TheProgramStartsUnderItsNameWithGetoptsStateNew) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    char launcher[] = "kvdos";
    char drive[] = "-dC=/srv";
    char program[] = "adview";
    char* argv[] = {launcher, drive, program, nullptr};
    const kvdos::LaunchRequest request = kvdos::parseArguments(3, argv);
    if (request.program != "adview") ::_exit(1);
    ::_exit(kvdos::runCarried({programName, startedAnew}));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42) << "10 argv, 11 program_invocation_name, 12 comm, "
                                        "13 opterr, 14 getopt's order";
}

}  // namespace
