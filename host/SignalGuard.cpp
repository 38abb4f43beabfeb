#include "host/SignalGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "host/FatalRecord.h"

namespace pc::host {
namespace {

// State the handlers read. Written only while the signals are not handled by us.
int signalPipe[2] = {-1, -1};
int fatalFd = -1;
termios fatalSettings{};
volatile sig_atomic_t guardActive = 0;
// Paths the fatal path removes; empty when none. Set before they are needed, never
// changed while a fatal signal could read them.
char fatalFile[4096] = {};
char fatalDirectory[4096] = {};
// Files the run holds that the fatal path removes too (its drives' lock files).
char fatalHeld[SignalGuard::heldFilesMax][4096] = {};
// Lock-free, so the handlers may use them.
std::atomic<bool> rawInForce{false};
std::atomic<bool> continued{false};
std::atomic<bool> resized{false};
// The process group of the child running on the program's own terminal, or 0.
std::atomic<pid_t> childGroup{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

void signalChild(int sig) {
  const pid_t group = childGroup.load();
  if (group > 0) kill(-group, sig);
}

// What the handlers write: filled before they are installed, never changed while
// they are.
struct FixedText {
  char bytes[1024] = {};
  std::size_t size = 0;
  void set(std::string_view text, std::string_view otherwise) {
    if (text.size() > sizeof bytes) text = otherwise;
    std::memcpy(bytes, text.data(), text.size());
    size = text.size();
  }
  std::string_view view() const { return {bytes, size}; }
};
FixedText resetText;
FixedText stopText;

constexpr std::array<int, 3> fatalSignals = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousInt {};
struct sigaction previousStop {};
struct sigaction previousContinue {};
struct sigaction previousResize {};
std::array<struct sigaction, 3> previousFatal{};
bool installedInt = false;
bool installedStop = false;
bool installedContinue = false;
bool installedResize = false;
std::array<bool, 3> installedFatal{};

void writeToTerminal(std::string_view bytes) {
  [[maybe_unused]] ssize_t n = write(fatalFd, bytes.data(), bytes.size());
}

// The sysop's settings and the reset sequence. Async-signal-safe; SIGTTOU is held by
// the caller's mask, so a program in a background process group is not stopped by it.
void handBackTerminal() {
  tcsetattr(fatalFd, TCSANOW, &fatalSettings);
  writeToTerminal(resetText.view());
  rawInForce = false;
}

// Tells the input pump what came, from a signal handler: errno is left as it was.
void notePipe(char what) {
  const int saved = errno;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &what, 1);
  errno = saved;
}

extern "C" void onInterrupt(int) {
  notePipe('b');
}

extern "C" void onContinue(int) {
  continued = true;
  notePipe('c');
}

extern "C" void onResize(int) {
  resized = true;
  notePipe('w');
}

extern "C" void onStop(int) {
  int saved = errno;
  // Outside raw mode the sysop's settings are in force already.
  if (fatalFd >= 0 && rawInForce.load()) {
    handBackTerminal();
    writeToTerminal(stopText.view());
  }
  // The child stops and goes on with the program, as one job.
  signalChild(SIGSTOP);
  // Stop as the default action would, so that the shell sees a stop by SIGTSTP.
  struct sigaction dfl {};
  struct sigaction mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop;
  sigset_t previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, &previous);
  raise(SIGTSTP);
  // Continued; or never stopped at all, as in an orphaned process group, where the
  // system drops the stop. Either way the terminal is to be taken back.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  signalChild(SIGCONT);
  onContinue(SIGCONT);
  errno = saved;
}

extern "C" void onFatal(int sig) {
  // The child's terminal hangs up with the program: its session ends too.
  signalChild(SIGHUP);
  signalChild(SIGCONT);
  if (fatalFd >= 0) handBackTerminal();
  writeFatalRecord(sig);
  // Still held while removed, so that no other run locks one meanwhile.
  for (const char* held : fatalHeld) {
    if (held[0] != 0) unlink(held);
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

// Installs handler unless the signal is ignored; true when installed. While it runs,
// the fatal signals, SIGTSTP and SIGTTOU are held.
bool install(int sig, void (*handler)(int), int flags, struct sigaction& previous) {
  sigaction(sig, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : fatalSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGTSTP);
  sigaddset(&sa.sa_mask, SIGTTOU);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace

SignalsHeld::SignalsHeld(std::initializer_list<int> signals) {
  sigset_t held;
  sigemptyset(&held);
  for (int s : signals) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void markTerminalRaw(bool raw) {
  rawInForce = raw;
}

void setChildGroup(pid_t group) {
  childGroup = group;
}

bool takeContinued() {
  return continued.exchange(false);
}

bool takeResized() {
  return resized.exchange(false);
}

SignalGuard::SignalGuard(int terminalFd, const termios& sysop, std::string_view reset,
                         std::string_view stop) {
  if (guardActive) throw std::logic_error("a signal guard is already in place");
  resetText.set(reset, terminalResetSequence);
  stopText.set(stop, terminalStopSequence);
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "signal pipe");
  }
  fatalFd = terminalFd;
  fatalSettings = sysop;
  continued = false;
  resized = false;
  guardActive = 1;
  installedInt = install(SIGINT, onInterrupt, SA_RESTART, previousInt);
  installedStop = install(SIGTSTP, onStop, SA_RESTART, previousStop);
  installedContinue = install(SIGCONT, onContinue, SA_RESTART, previousContinue);
  installedResize = install(SIGWINCH, onResize, SA_RESTART, previousResize);
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    installedFatal[i] = install(fatalSignals[i], onFatal, 0, previousFatal[i]);
  }
}

SignalGuard::~SignalGuard() {
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    if (installedFatal[i]) sigaction(fatalSignals[i], &previousFatal[i], nullptr);
  }
  if (installedResize) sigaction(SIGWINCH, &previousResize, nullptr);
  if (installedContinue) sigaction(SIGCONT, &previousContinue, nullptr);
  if (installedStop) sigaction(SIGTSTP, &previousStop, nullptr);
  if (installedInt) sigaction(SIGINT, &previousInt, nullptr);
  fatalFd = -1;
  fatalFile[0] = 0;
  fatalDirectory[0] = 0;
  for (char* held : fatalHeld) held[0] = 0;
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
  continued = false;
  resized = false;
  childGroup = 0;
  guardActive = 0;
}

int SignalGuard::signalFd() const {
  return signalPipe[0];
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

bool SignalGuard::removeHeldOnFatal(const std::string& file) {
  const SignalsHeld held({SIGTERM, SIGHUP, SIGQUIT});
  for (char* slot : fatalHeld) {
    if (slot[0] != 0) continue;
    if (file.empty() || file.size() >= sizeof fatalHeld[0]) return false;
    std::snprintf(slot, sizeof fatalHeld[0], "%s", file.c_str());
    return true;
  }
  return false;
}

}  // namespace pc::host
