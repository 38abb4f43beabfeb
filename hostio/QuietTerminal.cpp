#include "hostio/QuietTerminal.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "contract/Expects.h"

namespace hostio {
namespace {

constexpr std::array<int, 5> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// What the handlers read: set before they are installed, cleared after they are gone.
int terminalFd = -1;
termios found{};
std::array<struct sigaction, endingSignals.size()> previous{};
std::array<bool, endingSignals.size()> installed{};

// TCSANOW: input typed meanwhile stays, and output that flow control holds up does not
// keep the settings from going back. Async-signal-safe.
void putFoundBack() {
  while (tcsetattr(terminalFd, TCSANOW, &found) != 0 && errno == EINTR) {
  }
}

extern "C" void onEndingSignal(int sig) {
  putFoundBack();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Held while this handler runs: delivered at its default when the handler returns.
  raise(sig);
}

// The ending signals, and SIGTTOU so that putting the settings back never stops a
// program that has meanwhile gone to the background.
sigset_t heldWhileRestoring() {
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : endingSignals) sigaddset(&held, sig);
  sigaddset(&held, SIGTTOU);
  return held;
}

void installHandlers() {
  struct sigaction mine {};
  mine.sa_handler = onEndingSignal;
  mine.sa_mask = heldWhileRestoring();
  for (std::size_t i = 0; i < endingSignals.size(); ++i) {
    sigaction(endingSignals[i], nullptr, &previous[i]);
    installed[i] = previous[i].sa_handler != SIG_IGN;
    if (installed[i]) sigaction(endingSignals[i], &mine, nullptr);
  }
}

void removeHandlers() {
  for (std::size_t i = 0; i < endingSignals.size(); ++i) {
    if (installed[i]) sigaction(endingSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

}  // namespace

termios quietModeFrom(const termios& settings) {
  termios quiet = settings;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  return quiet;
}

QuietTerminal::QuietTerminal(int fd) {
  KV_EXPECTS(terminalFd < 0);
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  found = settings;
  terminalFd = fd;
  installHandlers();
  const termios quiet = quietModeFrom(settings);
  int result = 0;
  while ((result = tcsetattr(fd, TCSANOW, &quiet)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    removeHandlers();
    terminalFd = -1;
    return;
  }
  quiet_ = true;
}

QuietTerminal::~QuietTerminal() {
  if (!quiet_) return;
  // A signal that comes meanwhile waits, and then meets the dispositions found.
  const sigset_t held = heldWhileRestoring();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  putFoundBack();
  removeHandlers();
  terminalFd = -1;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace hostio
