#include "host/HostMachine.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "dosexec/ChildStart.h"
#include "host/EscapeDelay.h"
#include "host/FatalRecord.h"

namespace pc::host {
namespace {

hostio::Fd openTerminal() {
  // Non-blocking, so that no read waits even while the terminal is not in raw mode
  // (stopped and continued, before it is taken back); writes wait in poll().
  hostio::Fd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid())
    throw NoTerminal(std::string("no controlling terminal (") + std::strerror(errno) + ")");
  if (!::isatty(fd.get())) throw NoTerminal("no controlling terminal");
  return fd;
}

winsize terminalSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return winsize{};
  return ws;
}

// The description of the terminal TERM names; throws NoTerminal for one the
// programs cannot draw on.
TerminalProfile usableProfile() {
  TerminalProfile profile = profileOf(std::getenv("TERM"));
  if (const auto why = unusable(profile)) throw NoTerminal(*why);
  return profile;
}

// The codes (the description's, or the built-in set for a terminal without one)
// decide the colours and cursor shapes.
DisplayFeatures featuresOf(const TerminalCodes& codes, const TerminalCharset& charset) {
  DisplayFeatures features;
  features.charset = &charset;
  features.codes = codes;
  return features;
}

Geometry terminalGeometry(int fd) {
  winsize ws = terminalSize(fd);
  return geometryFor(ws.ws_col, ws.ws_row);
}

}  // namespace

HostMachine::HostMachine(RunLog* log, const std::vector<std::string>& heldFiles)
    : tty_(openTerminal()),
      profile_(usableProfile()),
      charset_(TerminalCharset::fromEnvironment()),
      geometry_(terminalGeometry(tty_.get())),
      modes_(tty_.get()),
      // The description's codes, padded for the line's speed.
      codes_(TerminalCodes::of(profile_, lineSpeed(modes_.saved()))),
      signals_(tty_.get(), modes_.saved(), codes_.resetSequence(geometry_.rows),
               codes_.stopSequence(geometry_.rows)),
      sink_(tty_.get()),
      display_(sink_, geometry_, {1, 1}, terminalSize(tty_.get()).ws_col,
               featuresOf(codes_, charset_)),
      pump_(tty_.get(), signals_.signalFd(),
            escapeDelayFrom(std::getenv("ESCDELAY"), InputPump::defaultEscapeDelay)),
      wait_(display_, pump_, &modes_, tty_.get()),
      keyboard_(pump_, wait_),
      terminal_(modes_, display_, pump_, sink_, {tty_.get(), signals_.signalFd(), &charset_, log}),
      dos_(
          display_, keyboard_, terminal_,
          [this](const Bytes& program, const Bytes& tail, dosexec::ChildTerminal& terminal,
                 CriticalErrorHandler* critical, ChildReturn* returned) {
            return childStart_.exec(program, tail, terminal, critical, returned);
          },
          [this](BytesView name) { return session_.resolve(name); },
          HostDosSetup{tty_.get(), 0, 1,
                       [this](int fd) {
                         std::size_t before = pump_.breaksDelivered();
                         wait_.untilReadable(fd);
                         return pump_.breaksDelivered() != before;
                       },
                       log}),
      clock_(wait_),
      printer_(dos_),
      machine_{display_, keyboard_, dos_, clock_, printer_} {
  if (session_.startedHere()) {
    const std::string& file = session_.stateFile();
    signals_.removeOnFatal(file, file.substr(0, file.rfind('/')));
  }
  for (const std::string& held : heldFiles) signals_.removeHeldOnFatal(held);
  // A program's own flush is a point where keys typed meanwhile arrive, as they
  // would by interrupt; the wait flushes first, so the order holds there too.
  display_.setFlushHook([this] { wait_.deliver(); });
  pump_.addKeyStrings(profile_.keys);
  pump_.setScreenSize([fd = tty_.get()] {
    const winsize ws = terminalSize(fd);
    return Geometry{ws.ws_col, ws.ws_row};
  });
  pump_.useCharset(&charset_);
  terminal_.setCursorReports(profile_.cursorReports);
  modes_.enterRaw();
  // Nothing is drawn yet: a stop or resize before this point needs no redraw.
  takeContinued();
  takeResized();
  display_.takeBack(terminal_.readCursorAtStart());
}

HostMachine::~HostMachine() {
  // In a background process group the end writes and restores all the same.
  const SignalsHeld held({SIGTTOU});
  display_.finish();
  modes_.restore();
  // The members put back the signal dispositions.
}

namespace {

// Runs program on a machine made here; reason gets why it ended other than by its
// own end.
int runOnMachine(Program program, RunLog* log, const std::vector<std::string>& heldFiles,
                 std::string& reason) {
  std::optional<HostMachine> host;
  try {
    host.emplace(log, heldFiles);
  } catch (const std::exception& e) {  // no terminal, or a faulty drive map
    reason = e.what();
    return 1;
  }
  try {
    int code = runProgram(host->machine(), program);
    host.reset();
    return code;
  } catch (const std::exception& e) {
    host.reset();
    reason = e.what();
  } catch (...) {
    host.reset();
    reason = "internal error";
  }
  return 1;
}

}  // namespace

int runOnHost(Program program, const std::vector<std::string>& heldFiles) {
  const char* name = program_invocation_short_name;
  std::optional<RunLog> log;
  try {
    log = RunLog::fromEnvironment(name);
  } catch (const RunLogError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
  if (log) {
    log->programStarted();
    log->armForFatalSignals();
  }
  std::string reason;
  const int code = runOnMachine(program, log ? &*log : nullptr, heldFiles, reason);
  if (!reason.empty()) std::fprintf(stderr, "%s: %s\n", name, reason.c_str());
  if (log) {
    disarmFatalRecord();
    log->programEnded(code, reason);
    if (!log->complete()) std::fprintf(stderr, "%s: %s\n", name, log->incompleteNote().c_str());
  }
  return code;
}

}  // namespace pc::host
