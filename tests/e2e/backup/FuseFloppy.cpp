/*
 * Puts disk images into a mount point by running fusefat as a child process and taking its mount
 * away with fusermount. Mounting first unmounts what is there, then forks the server and polls the
 * system's mount list until the mount point shows up. Unmounting goes the other way: the mount
 * must leave the list, then the child is reaped and its exit status checked. server_ holds the
 * child's process id while it is still to be reaped and -1 otherwise. The server's output goes to
 * a log that the failure messages quote.
 */
#include "FuseFloppy.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "HostTools.h"

namespace backup::e2e {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing log only shortens a failure
// message.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The polling loops add 50 to their count for each pause, so this length and their step must
// change together.
void pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

std::string fuseFloppyUnavailable() {
  for (const char* tool : {"fusefat", "fusermount"}) {
    if (hostTool(tool).empty()) return std::string(tool) + " is not installed";
  }
  // Opening the device also finds the case where it exists but this user may not use it.
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

// The mount point must exist, since canonical() throws otherwise. The resolved path is needed
// because the mount list is compared with it as text. The log lies beside the mount point, as
// floppy.fusefat.log for floppy, because a mount would hide a file inside it.
FuseFloppy::FuseFloppy(fs::path mountPoint)
    : mountPoint_(fs::canonical(mountPoint)),
      log_(mountPoint_.parent_path() / (mountPoint_.filename().string() + ".fusefat.log")) {}

FuseFloppy::~FuseFloppy() {
  // Both are checked: a server may run without a mount, and a mount may outlast its server.
  if (server_ < 0 && !mountListed()) return;
  if (unmount()) return;
  // Forced: a lazy unmount, and the server killed (auto_unmount cleans up after it).
  kvtest::runProcess(hostTool("fusermount"), {"-u", "-z", mountPoint_.string()});
  if (server_ > 0) {
    ::kill(server_, SIGKILL);
    int status = 0;
    reapServer(10'000, status);
  }
}

bool FuseFloppy::mountListed() const {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    if (point == mountPoint_.string()) return true;
  }
  return false;
}

// Checks at least once, even with a timeout of 0, and does not block in waitpid.
bool FuseFloppy::reapServer(int timeoutMs, int& status) {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    const pid_t done = ::waitpid(server_, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended; status then
    // keeps the value the caller gave it.
    if (done == server_ || (done < 0 && errno == ECHILD)) {
      server_ = -1;
      return true;
    }
    pause();
  }
  return false;
}

testing::AssertionResult FuseFloppy::mount(const fs::path& image) {
  // If the old disk cannot be taken out, the new one is not mounted over it.
  if (testing::AssertionResult out = unmount(); !out) return out;
  const std::string fusefat = hostTool("fusefat");
  // With -f the server stays in the foreground, so the forked process id is the server's own and
  // can be waited for and killed.
  const std::vector<std::string> args = {
      "fusefat",           "-f", "-o", "rw+,auto_unmount", fs::absolute(image).string(),
      mountPoint_.string()};
  // Built before the fork, so the child need not allocate memory. The pointers refer to the
  // strings in args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string log = log_.string();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (child == 0) {
    // Ends, and so unmounts, when the test dies.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // shows that case.
    if (::getppid() != parent) ::_exit(1);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(126);
    }
    ::execv(fusefat.c_str(), argv.data());
    ::_exit(127);
  }
  server_ = child;
  for (int waited = 0; waited < 10'000; waited += 50) {
    if (mountListed()) return testing::AssertionSuccess();
    int status = 0;
    // A server that ends early is reported at once with its log, without waiting out the 10
    // seconds. It has been reaped here, so server_ is reset.
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      return testing::AssertionFailure()
             << "fusefat " << image << " ended with status " << status << ": " << readAll(log_);
    }
    pause();
  }
  // server_ stays set, so the destructor can still kill and reap a server that never mounted.
  return testing::AssertionFailure()
         << "no mount at " << mountPoint_ << " after 10 s: " << readAll(log_);
}

testing::AssertionResult FuseFloppy::unmount() {
  std::string why;
  // A process that has just closed a file there may keep the mount busy a moment.
  for (int attempt = 0; attempt < 100 && mountListed(); ++attempt) {
    const kvtest::ProcessResult result = runTool("fusermount", {"-u", mountPoint_.string()});
    if (result.status == 0) break;
    why = outputOf(result);
    pause();
  }
  // The mount list decides, not the tool's status, so a mount that has gone by other means is no
  // failure.
  if (mountListed()) return testing::AssertionFailure() << "cannot unmount: " << why;
  // Without a server the status stays 0 and passes the check below, so unmounting an empty drive
  // succeeds; the first mount() relies on that.
  int status = 0;
  if (server_ > 0 && !reapServer(10'000, status)) {
    return testing::AssertionFailure() << "fusefat did not end after the unmount";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return testing::AssertionFailure()
           << "fusefat ended with status " << status << ": " << readAll(log_);
  }
  return testing::AssertionSuccess();
}

}  // namespace backup::e2e
