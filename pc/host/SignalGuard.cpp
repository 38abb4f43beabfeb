#include "pc/host/SignalGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace pc::host {
namespace {

// State the handlers read. Written only while the signals are not handled by us.
int breakPipe[2] = {-1, -1};
int fatalFd = -1;
termios fatalSettings{};
volatile sig_atomic_t guardActive = 0;
// Paths the fatal path removes; empty when none. Set before they are needed, never
// changed while a fatal signal could read them.
char fatalFile[4096] = {};
char fatalDirectory[4096] = {};

constexpr std::array<int, 3> fatalSignals = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousInt {};
std::array<struct sigaction, 3> previousFatal{};
bool installedInt = false;
std::array<bool, 3> installedFatal{};

extern "C" void onInterrupt(int) {
  int saved = errno;
  char b = 'b';
  [[maybe_unused]] ssize_t n = write(breakPipe[1], &b, 1);
  errno = saved;
}

extern "C" void onFatal(int sig) {
  if (fatalFd >= 0) {
    tcsetattr(fatalFd, TCSANOW, &fatalSettings);
    [[maybe_unused]] ssize_t n =
        write(fatalFd, terminalResetSequence.data(), terminalResetSequence.size());
  }
  if (fatalFile[0] != 0) unlink(fatalFile);
  if (fatalDirectory[0] != 0) rmdir(fatalDirectory);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Delivered when this handler returns and the signal is no longer held.
  raise(sig);
}

// Installs handler unless the signal is ignored; true when installed.
bool install(int sig, void (*handler)(int), int flags, struct sigaction& previous) {
  sigaction(sig, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : fatalSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace

SignalGuard::SignalGuard(int terminalFd, const termios& sysop) {
  if (guardActive) throw std::logic_error("a signal guard is already in place");
  if (pipe2(breakPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "break pipe");
  }
  fatalFd = terminalFd;
  fatalSettings = sysop;
  guardActive = 1;
  installedInt = install(SIGINT, onInterrupt, SA_RESTART, previousInt);
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    installedFatal[i] = install(fatalSignals[i], onFatal, 0, previousFatal[i]);
  }
}

SignalGuard::~SignalGuard() {
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    if (installedFatal[i]) sigaction(fatalSignals[i], &previousFatal[i], nullptr);
  }
  if (installedInt) sigaction(SIGINT, &previousInt, nullptr);
  fatalFd = -1;
  fatalFile[0] = 0;
  fatalDirectory[0] = 0;
  close(breakPipe[0]);
  close(breakPipe[1]);
  breakPipe[0] = breakPipe[1] = -1;
  guardActive = 0;
}

int SignalGuard::breakFd() const {
  return breakPipe[0];
}

void SignalGuard::removeOnFatal(const std::string& file, const std::string& directory) {
  // Held off meanwhile, so that a fatal signal never sees half a path.
  sigset_t fatal;
  sigset_t previous;
  sigemptyset(&fatal);
  for (int s : fatalSignals) sigaddset(&fatal, s);
  pthread_sigmask(SIG_BLOCK, &fatal, &previous);
  bool fits = file.size() < sizeof fatalFile && directory.size() < sizeof fatalDirectory;
  std::snprintf(fatalFile, sizeof fatalFile, "%s", fits ? file.c_str() : "");
  std::snprintf(fatalDirectory, sizeof fatalDirectory, "%s", fits ? directory.c_str() : "");
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace pc::host
