/*
 * Builds the machine on the controlling terminal, runs one program on it and gives the terminal
 * back on the way out. The parts hang together through the pump and the display: keys and breaks
 * come in through the pump, output leaves through the display's sink, and each has a hook that
 * drives the other, so waiting sends pending output and flushing takes in pending keys.
 */
#include "pc/host/HostMachine.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dosexec/Exec.h"

namespace pc::host {
namespace {

int openTerminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    throw NoTerminal(std::string("no controlling terminal (") + std::strerror(errno) + ")");
  if (!::isatty(fd)) {
    ::close(fd);
    throw NoTerminal("no controlling terminal");
  }
  return fd;
}

Geometry terminalGeometry(int fd) {
  winsize ws{};
  // When the size cannot be read, zeros select the fallback of 80 by 25.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return geometryFor(0, 0);
  return geometryFor(ws.ws_col, ws.ws_row);
}

}  // namespace

HostMachine::Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

HostMachine::HostMachine()
    : tty_(openTerminal()),
      modes_(tty_.get()),
      signals_(tty_.get(), modes_.saved()),
      sink_(tty_.get()),
      display_(sink_, terminalGeometry(tty_.get())),
      pump_(tty_.get(), signals_.breakFd()),
      keyboard_(pump_),
      terminal_(modes_, display_, pump_, sink_),
      dos_(
          display_, keyboard_, terminal_, &dosexec::execChild,
          [this](BytesView name) { return session_.resolve(name); },
          HostDosSetup{tty_.get(), 0, 1}),
      clock_(pump_),
      printer_(dos_),
      machine_{display_, keyboard_, dos_, clock_, printer_} {
  if (session_.startedHere()) {
    const std::string& file = session_.stateFile();
    // The directory is the file's path up to its last slash: /a/b gives /a.
    signals_.removeOnFatal(file, file.substr(0, file.rfind('/')));
  }
  // This hook calls flushOutput, not flush, which would run the display's own hook and pump input
  // from within the wait.
  pump_.setBeforeWait([this] { display_.flushOutput(); });
  display_.setFlushHook([this] { pump_.pump(); });
  // Raw mode comes first: the cursor report arrives as input without a line end, so line-edited
  // input would hold it back.
  modes_.enterRaw();
  display_.takeBack(terminal_.queryCursor());
}

HostMachine::~HostMachine() {
  // This must happen in the body, while the sink and the descriptor still exist.
  display_.finish();
  // The members put back the sysop's settings and the signal dispositions.
}

int runOnHost(Program program) {
  // Held in an optional so that the catch blocks can destroy the machine before printing; the
  // message then appears on a restored terminal.
  std::optional<HostMachine> host;
  try {
    host.emplace();
  } catch (const std::exception& e) {  // no terminal, or a faulty drive map
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.what());
    return 1;
  }
  try {
    int code = runProgram(host->machine(), program);
    host.reset();
    return code;
  } catch (const std::exception& e) {
    host.reset();
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.what());
  } catch (...) {
    host.reset();
    std::fprintf(stderr, "%s: internal error\n", program_invocation_short_name);
  }
  return 1;
}

}  // namespace pc::host
